// The narrow layout in the application root against the mock bridge: which
// message answer is shown, and the account editor's save.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { heldAnswer } from '../bridge/mock.js';
import i18n, { initI18n } from '../i18n/index.js';
import { account, mountPage } from '../test/page.jsx';
import { act, settle } from '../test/render.js';

initI18n();

let page;
afterEach(async () => {
  await page?.view.unmount();
  page = undefined;
  vi.useRealTimers();
  await i18n.changeLanguage('en');
});

const ACCOUNTS = [account('a1', 'Home'), account('a2', 'Work')];
const HEADERS = [
  { uid: 7, from: 'Alice <alice@example.test>', subject: 'Seven', date: 'Mon, 9 Mar 2026 10:00:00 +0000', seen: false, flagged: false, folder: 'INBOX' },
  { uid: 8, from: 'Bob <bob@example.test>', subject: 'Eight', date: 'Mon, 9 Mar 2026 11:00:00 +0000', seen: true, flagged: true, folder: 'INBOX' },
];
const detail = (uid, subject) => ({ ok: true, message: 'Loaded message', mailbox: 'INBOX', uid, subject, from: 'x', date: 'd', body: `body ${uid}`, has_html: false });

const buttons = () => [...page.view.container.querySelectorAll('button')];
const byText = (text) => buttons().find((b) => b.textContent.trim() === text || b.getAttribute('aria-label') === text);
const rowFor = (uid) => page.view.container.querySelector(`button[data-uid="${uid}"]`);
const click = (element) => act(async () => element.click());
const heading = () => page.view.container.querySelector('header h1')?.textContent ?? null;

const desktopWidth = window.innerWidth;
afterEach(() => {
  window.innerWidth = desktopWidth;
});

async function mountNarrow(handlers = {}, state = {}) {
  window.innerWidth = 390;
  page = await mountPage({
    width: 390,
    handlers: { accountList: () => ({ ok: true, message: '', accounts: ACCOUNTS }), ...handlers },
    state,
  });
  await act(async () => page.store.set({ loadedHeaders: HEADERS, headersAccountId: 'a1' }));
}

describe('opening a message', () => {
  it('shows the answer of the latest tap only, fetched from the selected mailbox without its source', async () => {
    const answers = { 7: heldAnswer(), 8: heldAnswer() };
    await mountNarrow({ imapFetchMessage: ({ uid }) => answers[uid].promise }, { selectedMailbox: 'INBOX' });
    await click(rowFor(7));
    await click(rowFor(8));
    await act(async () => answers[8].resolve(detail(8, 'Eight')));
    await act(async () => answers[7].resolve(detail(7, 'Seven')));
    await settle();
    expect(heading()).toBe('Message');
    expect(page.view.container.querySelector('article h2').textContent).toBe('Eight');
    const fetches = page.bridge.calls.filter((call) => call.name === 'imapFetchMessage').map((call) => call.args);
    expect(fetches).toEqual([
      { accountId: 'a1', mailbox: 'INBOX', uid: 7, withSource: false },
      { accountId: 'a1', mailbox: 'INBOX', uid: 8, withSource: false },
    ]);
  });

  it('drops an answer that arrives after the folder changed, and one with ok false', async () => {
    const held = heldAnswer();
    await mountNarrow({ imapFetchMessage: ({ uid }) => (uid === 7 ? held.promise : { ok: false, message: 'UID FETCH failed: x' }) });
    await click(rowFor(8));
    await settle();
    expect(heading()).toBeNull();
    await click(rowFor(7));
    await act(async () => page.store.set({ selectedFolder: 'Work' }));
    await act(async () => held.resolve(detail(7, 'Seven')));
    await settle();
    expect(heading()).toBeNull();
    expect(page.view.container.querySelector('article')).toBeNull();
  });

  it('Load Images on one message leaves another of the same UID in another mailbox blocked', async () => {
    const html = (mailbox) => ({ ...detail(7, 'Seven'), mailbox, has_html: true, body_html: '<p>Hi</p><img src="https://img.test/a.png">' });
    await mountNarrow({ imapFetchMessage: ({ mailbox }) => html(mailbox) }, { selectedMailbox: 'INBOX' });
    const banner = () => page.view.container.querySelector('[data-testid="blocked-content-banner"]');
    await click(rowFor(7));
    await settle();
    await click(byText('Load Images'));
    expect(banner()).toBeNull();
    // Back to the list with the message kept, another mailbox, the same UID.
    await click(byText('Mail'));
    await act(async () => page.store.set({ selectedMailbox: 'Archive', loadedHeaders: HEADERS, headersAccountId: 'a1' }));
    await click(rowFor(7));
    await settle();
    expect(page.bridge.calls.filter((call) => call.name === 'imapFetchMessage').at(-1).args).toEqual({ accountId: 'a1', mailbox: 'Archive', uid: 7, withSource: false });
    expect(banner()).not.toBeNull();
  });

  it('enters the mail view of the desktop frame when it was in its settings', async () => {
    await mountNarrow({}, { activeView: 'settings' });
    expect(page.store.get().activeView).toBe('email');
  });
});

describe('the account editor', () => {
  async function openEditor(accountUpdate) {
    await mountNarrow({ accountUpdate });
    await click(byText('Menu'));
    await click(byText('Settings'));
    await click(buttons().find((b) => b.textContent.includes('Manage Email Accounts')));
    await click(buttons().filter((b) => b.textContent.includes('Edit / Set Password'))[0]);
    expect(heading()).toBe('Edit account: Home');
  }
  const result = () => page.view.container.querySelector('[data-testid="mobile-account-editor-panel"] [role="status"]')?.textContent;

  it('saves with null passwords, reloads the accounts and returns 800 ms later', async () => {
    const calls = [];
    await openEditor((args) => {
      calls.push(args);
      return { ok: true, message: 'Account updated' };
    });
    vi.useFakeTimers();
    const lists = page.bridge.calls.filter((call) => call.name === 'accountList').length;
    await click(byText('Save account'));
    await settle();
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatchObject({ id: 'a1', label: 'Home', password: null, smtpPassword: null });
    expect(result()).toBe('✅ Saved');
    expect(page.bridge.calls.filter((call) => call.name === 'accountList').length).toBe(lists + 1);
    await act(async () => vi.advanceTimersByTime(799));
    expect(heading()).toBe('Edit account: Home');
    await act(async () => vi.advanceTimersByTime(1));
    expect(heading()).toBe('Accounts');
  });

  it('does not return to the accounts page when the editor was left first', async () => {
    await openEditor(() => ({ ok: true, message: 'Account updated' }));
    vi.useFakeTimers();
    await click(byText('Save account'));
    await settle();
    await click(byText('←'));
    await click(byText('←'));
    expect(heading()).toBe('Settings');
    await act(async () => vi.advanceTimersByTime(1000));
    expect(heading()).toBe('Settings');
  });

  it.each([
    ['an answer with ok false', () => ({ ok: false, message: 'Account update failed: x' }), '❌ Account update failed: x'],
    ['a rejection', () => {
      throw 'accountUpdate failed(invoke): boom';
    }, '❌ accountUpdate failed(invoke): boom'],
  ])('shows %s and keeps the editor', async (_name, accountUpdate, text) => {
    await openEditor(accountUpdate);
    await click(byText('Save account'));
    await settle();
    expect(result()).toBe(text);
    expect(heading()).toBe('Edit account: Home');
    expect(byText('Save account').disabled).toBe(false);
  });
});
