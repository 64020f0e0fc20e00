// The mailbox view's timers, the inbox watcher and the rules that close the
// open message, on the mounted root (strict mode, mock bridge, fake timers).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { heldAnswer } from '../../../bridge/mock.js';
import { initI18n } from '../../../i18n/index.js';
import { account, mountPage } from '../../../test/page.jsx';
import { act } from '../../../test/render.js';

initI18n();

const A = account('a1', 'Home');
const B = account('a2', 'Work');
const header = (uid, fields = {}) => ({ uid, subject: `S${uid}`, from: 'F', date: 'D', seen: false, flagged: false, folder: 'INBOX', ...fields });

const mailHandlers = (overrides = {}) => ({
  accountList: () => ({ ok: true, message: 'Loaded 2 accounts', accounts: [A, B] }),
  imapIdleStart: () => null,
  imapIdleStop: () => null,
  imapListMailboxes: () => ({ ok: true, message: 'Found 2 mailboxes', mailboxes: ['Archive', 'INBOX'] }),
  imapFetchHeaders: ({ mailbox }) => ({ ok: true, message: 'Loaded 1 headers', mailbox, headers: [header(1)] }),
  reclassifyInboxCachedMessages: () => ({ ok: true, message: 'Reclassified 0 inbox messages' }),
  reclassifyStaleCachedMessages: () => ({ ok: true, message: 'Reclassified 0 stale messages' }),
  imapPrefetchRawSources: () => ({ ok: true }),
  imapLoadCachedHeaders: ({ mailbox }) => ({ ok: true, message: 'Loaded 1 cached headers', mailbox, headers: [header(1)] }),
  ...overrides,
});

let page;
let from;
// The calls made since the last mark, as [name, args], without the sync
// loop's.
const since = () => page.bridge.calls.slice(from).filter((c) => c.name !== 'syncRoundtrip').map((c) => [c.name, c.args]);
const mark = () => {
  from = page.bridge.calls.length;
};
const names = () => since().map(([name]) => name);
const advance = (ms) => act(() => vi.advanceTimersByTimeAsync(ms));
const tick = (payload = {}) => act(async () => page.bridge.emit('imap_idle', { accountId: 'a1', mailbox: 'INBOX', type: 'tick', ...payload }));

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(async () => {
  await page?.view.unmount();
  page = undefined;
  vi.useRealTimers();
});

async function mount(overrides, state) {
  from = 0;
  page = await mountPage({ handlers: mailHandlers(overrides), state });
  // Past the start-up's own calls.
  const startup = page.bridge.calls.findIndex((c) => c.name === 'virtualFolderList');
  from = startup + 1;
}

describe('after an account becomes active', () => {
  it('starts the watcher once, loads its folders, then the headers after 100 ms and the mailboxes after 150 ms', async () => {
    await mount();
    expect(since()).toEqual([
      ['imapIdleStart', { accountId: 'a1', mailbox: 'INBOX' }],
      ['virtualFolderList', { accountId: 'a1' }],
    ]);
    mark();
    await advance(99);
    expect(names()).toEqual([]);
    await advance(1);
    expect(since()[0]).toEqual(['imapFetchHeaders', { accountId: 'a1', mailbox: 'INBOX', limit: 20000 }]);
    mark();
    await advance(50);
    expect(since()).toContainEqual(['imapListMailboxes', { accountId: 'a1' }]);
    expect(page.store.get().serverMailboxes).toEqual(['Archive', 'INBOX']);
    expect(page.store.get().statusText).toBe('Found 2 mailboxes');
  });

  it('changes within 100 ms fetch only the last state', async () => {
    await mount();
    await advance(60);
    await act(async () => page.store.set({ selectedMailbox: 'Archive' }));
    await advance(60);
    await act(async () => page.store.set({ headerLimit: 50 }));
    mark();
    await advance(99);
    expect(names()).toEqual(['imapListMailboxes']);
    await advance(1);
    expect(since().filter(([name]) => name === 'imapFetchHeaders')).toEqual([
      ['imapFetchHeaders', { accountId: 'a1', mailbox: 'Archive', limit: 50 }],
    ]);
  });

  it('an account switch resets the view at once, stops the old watcher and starts the new one', async () => {
    await mount();
    await advance(200);
    await act(async () =>
      page.store.set({ selectedMailbox: 'Archive', selectedKeys: { 'a1:Archive:1': true }, openMessageKey: 'a1:INBOX:1' }),
    );
    mark();
    await act(async () => page.store.set({ activeAccountId: 'a2' }));
    const s = page.store.get();
    expect([s.loadedHeaders, s.serverMailboxes, s.selectedKeys, s.selectedMailbox, s.headersAccountId, s.openMessageKey]).toEqual([
      [],
      [],
      {},
      'INBOX',
      '',
      '',
    ]);
    expect(since()).toEqual([
      ['imapIdleStop', { accountId: 'a1' }],
      ['imapIdleStart', { accountId: 'a2', mailbox: 'INBOX' }],
      ['virtualFolderList', { accountId: 'a2' }],
    ]);
  });

  it('an account switch during a held fetch shows none of the old answer, and the new account is fetched', async () => {
    const held = heldAnswer();
    const fetches = [held.promise];
    const later = ({ accountId, mailbox }) => ({ ok: true, message: `for ${accountId}`, mailbox, headers: [header(7)] });
    await mount({ imapFetchHeaders: (args) => fetches.shift() ?? later(args), imapLoadCachedHeaders: later });
    await advance(100);
    await act(async () => page.store.set({ activeAccountId: 'a2' }));
    // The automatic fetch for a2 falls into the held one and is dropped.
    await advance(100);
    held.resolve({ ok: true, message: 'Loaded 1 headers', mailbox: 'INBOX', headers: [header(1)] });
    await advance(0);
    const s = page.store.get();
    expect([s.headersAccountId, s.loadedHeaders.map((h) => h.uid), s.statusText]).toEqual(['a2', [7], 'for a2']);
  });

  it.each([
    ['the cache answers first: its rows, then the fetched ones', ['cache', 'fetch'], [[5, 4], [6, 5, 4]]],
    ['the fetch answers first: the late cached rows are not shown', ['fetch', 'cache'], [[6, 5, 4], [6, 5, 4]]],
  ])('an empty list shows the cached rows while its fetch waits on the server (%s)', async (_what, order, after) => {
    const held = { fetch: heldAnswer(), cache: heldAnswer() };
    const rows = { fetch: [6, 5, 4], cache: [5, 4] };
    const answer = (which) => ({ ok: true, message: `from ${which}`, mailbox: 'INBOX', headers: rows[which].map((uid) => header(uid)) });
    // Later cached reads (after the prefetch) find what the fetch stored.
    const caches = [held.cache.promise];
    await mount({ imapFetchHeaders: () => held.fetch.promise, imapLoadCachedHeaders: () => caches.shift() ?? answer('fetch') });
    mark();
    await advance(100);
    expect(names()).toEqual(['imapFetchHeaders', 'imapLoadCachedHeaders']);
    for (const [i, which] of order.entries()) {
      held[which].resolve(answer(which));
      await advance(0);
      expect(page.store.get().loadedHeaders.map((h) => h.uid)).toEqual(after[i]);
    }
    // The cached rows leave the status to the fetch.
    expect([page.store.get().statusText, page.store.get().headersAccountId]).toEqual(['from fetch', 'a1']);
  });

  it('the settings view stops the watcher and fetches nothing; back in the mail view all starts again', async () => {
    await mount();
    await advance(200);
    mark();
    await act(async () => page.store.set({ activeView: 'settings' }));
    await advance(0);
    await advance(500);
    expect(since()).toEqual([['imapIdleStop', { accountId: 'a1' }]]);
    mark();
    await act(async () => page.store.set({ activeView: 'email' }));
    await advance(200);
    expect(names().slice(0, 2)).toEqual(['imapIdleStart', 'imapFetchHeaders']);
    expect(names()).toContain('imapListMailboxes');
  });

  it('unmounting stops the watcher of the account started', async () => {
    await mount();
    mark();
    await page.view.unmount();
    await advance(0);
    expect(since()).toContainEqual(['imapIdleStop', { accountId: 'a1' }]);
    page = undefined;
  });
});

describe('inbox ticks', () => {
  it('three ticks 500 ms apart lead to one fetch 1200 ms after the last; others are ignored', async () => {
    await mount();
    await advance(300);
    mark();
    await tick();
    await advance(500);
    await tick({ type: 'error', message: 'IDLE wait failed: x' });
    await tick();
    await advance(500);
    await tick({ accountId: 'a2' });
    await tick();
    await advance(1199);
    expect(names()).toEqual([]);
    await advance(1);
    expect(names()[0]).toBe('imapFetchHeaders');
  });

  const open = (key) => act(async () => page.store.set({ openMessageKey: key }));
  const fetchCount = () => names().filter((n) => n === 'imapFetchHeaders').length;

  it('a tick while a message is open fetches 1200 ms after it; the message stays open', async () => {
    const two = { ok: true, message: 'x', mailbox: 'INBOX', headers: [header(2), header(1)] };
    await mount({ imapFetchHeaders: () => two, imapLoadCachedHeaders: () => two });
    await advance(300);
    await open('a1:INBOX:1');
    mark();
    await tick();
    await advance(1199);
    expect(names()).toEqual([]);
    await advance(1);
    expect(since()[0]).toEqual(['imapFetchHeaders', { accountId: 'a1', mailbox: 'INBOX', limit: 20000 }]);
    await advance(100);
    expect(page.store.get().openMessageKey).toBe('a1:INBOX:1');
    await open('');
    await advance(5000);
    expect(fetchCount()).toBe(1);
  });

  it.each([
    ['opened', '', 'a1:INBOX:1'],
    ['closed', 'a1:INBOX:1', ''],
    ['changed', 'a1:INBOX:1', 'a1:INBOX:2'],
  ])('a wait goes on when a message is %s during it and ends on time, once', async (_what, before, after) => {
    await mount();
    await advance(300);
    await open(before);
    mark();
    await tick();
    await advance(500);
    await open(after);
    await advance(699);
    expect(names()).toEqual([]);
    await advance(1);
    expect(fetchCount()).toBe(1);
    await advance(5000);
    expect(fetchCount()).toBe(1);
  });

  it('runs one refresh at a time: a tick during a busy run starts none', async () => {
    const held = heldAnswer();
    const fetches = [undefined, held.promise];
    await mount({
      imapFetchHeaders: (args) => fetches.shift() ?? { ok: true, message: 'x', mailbox: args.mailbox, headers: [] },
    });
    await advance(300);
    mark();
    await tick();
    await advance(1200);
    // The tick's refresh is held; the next tick's run finds it busy.
    await tick();
    await advance(1200);
    expect(names().filter((n) => n === 'imapFetchHeaders')).toHaveLength(1);
    held.resolve({ ok: true, message: 'x', mailbox: 'INBOX', headers: [] });
    await advance(0);
    await tick();
    await advance(1200);
    expect(names().filter((n) => n === 'imapFetchHeaders')).toHaveLength(2);
  });
});

describe('closing the open message', () => {
  it('a folder change clears the open message, its copy and the ticks', async () => {
    await mount();
    await advance(300);
    page.store.refs.openMessageKey = 'a1:INBOX:1';
    await act(async () => page.store.set({ openMessageKey: 'a1:INBOX:1', openMessage: { ok: true }, selectedKeys: { 'a1:INBOX:1': true } }));
    await act(async () => page.store.set({ selectedFolder: 'Vendors' }));
    const s = page.store.get();
    expect([s.openMessageKey, s.openMessage, s.selectedKeys, page.store.refs.openMessageKey]).toEqual(['', null, {}, '']);
  });

  it.each([
    ['a reload without its UID', { loadedHeaders: [header(2)] }],
    ['a key of another account', { openMessageKey: 'a2:INBOX:1' }],
  ])('%s closes it but leaves a pending load its copy', async (_what, patch) => {
    await mount();
    await advance(300);
    page.store.refs.openMessageKey = 'a1:INBOX:1';
    await act(async () => page.store.set({ openMessageKey: 'a1:INBOX:1', openMessage: { ok: true } }));
    expect(page.store.get().openMessageKey).toBe('a1:INBOX:1');
    await act(async () => page.store.set(patch));
    expect([page.store.get().openMessageKey, page.store.get().openMessage]).toEqual(['', null]);
    expect(page.store.refs.openMessageKey).toBe('a1:INBOX:1');
  });
});
