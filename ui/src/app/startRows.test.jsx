// The desktop host's start rows: drawn by the first render, kept by the mail
// view's reset at mount, replaced by the first fetch; rows of another shape
// change nothing. The page mounted as its bootstrap mounts it (strict mode,
// mock bridge, fake timers).
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDesktopBridge } from '../bridge/desktop.js';
import { installBridge } from '../bridge/index.js';
import { createMockBridge, heldAnswer } from '../bridge/mock.js';
import { initI18n } from '../i18n/index.js';
import { account, freshBackEnd } from '../test/page.jsx';
import { act, render } from '../test/render.js';
import { AppRoot } from './AppRoot.jsx';
import { showStartRows } from './startRows.js';
import { createAppStore } from './store.js';

initI18n();

const A = account('a1', 'Home');
const B = account('a2', 'Work');
const header = (uid) => ({ uid, subject: `Subject ${uid}`, from: `Sender ${uid}`, date: '', seen: false, flagged: false, folder: 'INBOX' });
const startRows = (fields = {}) => ({ accountId: 'a1', mailbox: 'INBOX', accounts: [A, B], headers: [header(3), header(2)], ...fields });

let page;
beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(async () => {
  await page?.view.unmount();
  page = undefined;
  vi.useRealTimers();
});

// Every answer that needs the store or a server is held: only the start rows
// can fill the list.
async function mount(rows) {
  const held = heldAnswer();
  const bridge = createMockBridge({
    ...freshBackEnd(),
    accountList: () => held.promise,
    imapIdleStart: () => null,
    imapIdleStop: () => null,
    imapFetchHeaders: () => held.promise,
    imapLoadCachedHeaders: () => held.promise,
    imapListMailboxes: () => held.promise,
  });
  installBridge(bridge);
  const store = createAppStore({}, 1400);
  showStartRows(store, rows);
  const view = await render(
    <StrictMode>
      <AppRoot store={store} />
    </StrictMode>,
  );
  page = { bridge, store, view };
  return page;
}

const shownSubjects = () => [...page.view.container.querySelectorAll('[role=row][data-key]')].map((row) => row.textContent);
const called = (name) => page.bridge.calls.filter((call) => call.name === name).map((call) => call.args);
const advance = (ms) => act(() => vi.advanceTimersByTimeAsync(ms));

describe('start rows from the host', () => {
  it('are drawn by the first render and stay until the first fetch answers', async () => {
    const rows = startRows();
    await mount(rows);
    expect(shownSubjects()).toEqual([expect.stringContaining('Subject 3'), expect.stringContaining('Subject 2')]);
    const s = page.store.get();
    expect([s.activeAccountId, s.accounts, s.headersAccountId]).toEqual(['a1', [A, B], 'a1']);
    expect(called('imapIdleStart')).toEqual([{ accountId: 'a1', mailbox: 'INBOX' }]);
    // The header fetch still follows after its 100 ms; the shown rows need
    // no cached read.
    await advance(150);
    expect(called('imapFetchHeaders')).toEqual([{ accountId: 'a1', mailbox: 'INBOX', limit: 20000 }]);
    expect(called('imapLoadCachedHeaders')).toEqual([]);
    expect(page.store.get().loadedHeaders).toBe(rows.headers);
    expect(shownSubjects()).toHaveLength(2);
  });

  it.each([
    ['an account switch and back', [{ activeAccountId: 'a2' }, { activeAccountId: 'a1' }]],
    ['the settings view and back', [{ activeView: 'settings' }, { activeView: 'email' }]],
  ])('are the start only: %s starts the view afresh', async (_what, changes) => {
    await mount(startRows());
    await act(async () => page.store.set({ selectedKeys: { 'a1:INBOX:3': true } }));
    for (const change of changes) await act(async () => page.store.set(change));
    const s = page.store.get();
    expect([s.loadedHeaders, s.selectedKeys, shownSubjects()]).toEqual([[], {}, []]);
  });

  it.each([
    ['none', null],
    ['not an object', '{"accountId":"a1"}'],
    ['no account', startRows({ accountId: '' })],
    ['an account other than the first', startRows({ accountId: 'a2' })],
    ['another mailbox', startRows({ mailbox: 'Archive' })],
    ['no account list', startRows({ accounts: null })],
    ['no header list', startRows({ headers: {} })],
  ])('of another shape (%s) change nothing', async (_what, rows) => {
    await mount(rows);
    const s = page.store.get();
    expect([s.activeAccountId, s.accounts, s.loadedHeaders, shownSubjects()]).toEqual(['', [], [], []]);
    expect(called('imapIdleStart')).toEqual([]);
  });
});

describe('the desktop bridge', () => {
  it('asks the host for its start rows only where the host offers them', async () => {
    const rows = startRows();
    expect(await createDesktopBridge({ startRows: () => Promise.resolve(rows) }).startRows()).toBe(rows);
    expect(createDesktopBridge({ invoke: () => null }).startRows()).toBeNull();
    expect(createDesktopBridge(undefined).startRows()).toBeNull();
  });
});
