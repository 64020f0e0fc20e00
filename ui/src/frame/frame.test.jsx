import { afterEach, describe, expect, it } from 'vitest';
import { openSettings, resetSettingsEditor } from '../app/openSettings.js';
import { createAppStore } from '../app/store.js';
import { heldAnswer } from '../bridge/mock.js';
import { startNewMessage } from '../features/compose/startNewMessage.js';
import i18n, { initI18n } from '../i18n/index.js';
import { account, callNames, mountPage } from '../test/page.jsx';
import { act, settle } from '../test/render.js';
import { clampFolderPaneWidth, endSplitterDrag, moveSplitterDrag, startSplitterDrag } from './splitter.js';

initI18n();

let page;
afterEach(async () => {
  await page?.view.unmount();
  page = undefined;
  await i18n.changeLanguage('en');
});

const click = (element) => act(async () => element.click());
const press = (element, type) => act(async () => element.dispatchEvent(new MouseEvent(type, { bubbles: true })));
const button = (root, name) =>
  [...root.querySelectorAll('button')].find((b) => b.title === name || b.textContent.trim() === name);

describe('settings-tab reset', () => {
  // view × tab × skip flag: the editor pane closes in the settings view
  // unless the flag asked to keep it, and the flag is used up there.
  it.each([
    ['email', 'accounts', false, 'vendor', false],
    ['email', 'vendors', true, 'vendor', true],
    ['settings', 'accounts', false, 'none', false],
    ['settings', 'vendors', false, 'none', false],
    ['settings', 'accounts', true, 'vendor', false],
    ['settings', 'vendors', true, 'vendor', false],
  ])('view %s, tab %s, skip %s: editor %s, skip after %s', (activeView, settingsTab, skip, editorModal, skipAfter) => {
    const store = createAppStore({ activeView, settingsTab, editorModal: 'vendor' });
    store.refs.skipNextEditorReset = skip;
    resetSettingsEditor(store);
    expect([store.get().editorModal, store.refs.skipNextEditorReset]).toEqual([editorModal, skipAfter]);
  });

  it('runs on entering the settings view and on every tab change, not on leaving it', async () => {
    page = await mountPage({ state: { editorModal: 'theme' } });
    const { store } = page;
    await act(async () => store.set({ activeView: 'settings', editorModal: 'theme' }));
    expect(store.get().editorModal).toBe('none');
    // The switch of add-sender-as-vendor keeps its editor open once.
    await act(async () => {
      store.refs.skipNextEditorReset = true;
      store.set({ settingsTab: 'vendors', editorModal: 'vendor' });
    });
    expect(store.get().editorModal).toBe('vendor');
    await click(button(page.view.container, 'Theme'));
    expect(store.get()).toMatchObject({ settingsTab: 'theme', editorModal: 'none' });
    await act(async () => store.set({ editorModal: 'theme' }));
    await click(button(page.view.container, 'Back to Email'));
    expect(store.get()).toMatchObject({ activeView: 'email', editorModal: 'theme' });
    await act(async () => openSettings(store));
    expect(store.get()).toMatchObject({ activeView: 'settings', settingsTab: 'accounts', editorModal: 'none', accountMenuOpen: false });
    expect(page.view.container.textContent).toContain('Select an item on the left.');
  });
});

describe('splitter', () => {
  it.each([
    [260, 260],
    [199, 200],
    [200, 200],
    [520, 520],
    [521, 520],
    [-1000, 200],
    [5000, 520],
  ])('a width of %i px is drawn as %i px', (width, drawn) => {
    expect(clampFolderPaneWidth(width)).toBe(drawn);
  });

  it.each([
    [400, 520],
    [-400, 200],
    [100, 360],
    [-60, 200],
    [0, 260],
  ])('a drag of %i px from the default gives %i px; moves after the release change nothing', (dx, width) => {
    const store = createAppStore();
    startSplitterDrag(store, { clientX: 300, preventDefault() {} });
    moveSplitterDrag(store, { clientX: 300 + dx / 2 });
    moveSplitterDrag(store, { clientX: 300 + dx });
    expect(store.get().folderPaneWidth).toBe(width);
    endSplitterDrag(store);
    moveSplitterDrag(store, { clientX: 0 });
    expect(store.get().folderPaneWidth).toBe(width);
  });

  it('follows the pointer anywhere in the window: both grids and the header column follow', async () => {
    page = await mountPage();
    const splitter = page.view.container.querySelector('[data-testid="splitter"]');
    const down = new MouseEvent('mousedown', { bubbles: true, cancelable: true, clientX: 270 });
    await act(async () => splitter.dispatchEvent(down));
    expect(down.defaultPrevented).toBe(true);
    await act(async () => window.dispatchEvent(new MouseEvent('mousemove', { clientX: 370 })));
    const grid = page.view.container.querySelector('[data-testid="main-grid"]');
    expect(grid.style.gridTemplateColumns).toBe('360px 8px 720px 8px 1fr');
    expect(page.view.container.querySelector('header').style.gridTemplateColumns).toBe('360px 1fr 360px');
    await act(async () => document.body.dispatchEvent(new MouseEvent('mouseup', { bubbles: true })));
    await act(async () => window.dispatchEvent(new MouseEvent('mousemove', { clientX: 900 })));
    expect(page.store.get().folderPaneWidth).toBe(360);
  });
});

describe('header bar and account menu', () => {
  const accounts = [account('a1', 'Home'), account('a2', 'Work')];
  const withAccounts = { accountList: () => ({ ok: true, message: 'Loaded 2 accounts', accounts }) };

  it('choosing an account empties the ticks and the open message, closes the menu and says so', async () => {
    page = await mountPage({
      handlers: withAccounts,
      state: { selectedKeys: { 'a1:INBOX:4': true }, openMessageKey: 'a1:INBOX:4' },
    });
    const root = page.view.container;
    await click(button(root, 'Account'));
    const popover = document.getElementById('account-menu-popover');
    // The mailbox view's fetch for the new account may report soon after
    // (on a loaded machine before the check), so the statuses are recorded.
    const statuses = [];
    const stop = page.store.subscribe(() => statuses.push(page.store.get().statusText));
    await click([...popover.querySelectorAll('button')].find((b) => b.textContent.includes('Work')));
    stop();
    expect(page.store.get()).toMatchObject({
      activeAccountId: 'a2',
      selectedKeys: {},
      openMessageKey: '',
      accountMenuOpen: false,
    });
    expect(statuses).toContain('Selected account: Work');
    expect(page.store.refs.openMessageKey).toBe('');
  });

  it('closes on a press outside popover and button and on Escape; a press on the button only toggles', async () => {
    page = await mountPage({ handlers: withAccounts });
    const root = page.view.container;
    const accountButton = button(root, 'Account');
    const open = () => page.store.get().accountMenuOpen;
    await click(accountButton);
    await press(document.getElementById('account-menu-popover'), 'mousedown');
    expect(open()).toBe(true);
    await press(accountButton, 'mousedown');
    expect(open()).toBe(true);
    await click(accountButton);
    expect(open()).toBe(false);
    await click(accountButton);
    await press(root.querySelector('[data-testid="list-pane"]'), 'mousedown');
    expect(open()).toBe(false);
    await click(accountButton);
    document.body.focus();
    await act(async () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(open()).toBe(false);
    expect(document.activeElement).toBe(accountButton);
  });

  it('New Message opens compose with empty fields and the signature; the address book button loads the contacts', async () => {
    const home = { ...account('a1', 'Home'), signature: 'Ana <ana@home>\nHome & Co' };
    const reload = heldAnswer();
    const contactAnswers = [{ ok: true, message: 'Loaded 0 contacts', contacts: [] }, reload.promise];
    page = await mountPage({
      handlers: {
        accountList: () => ({ ok: true, message: '', accounts: [home] }),
        contactsList: () => contactAnswers.shift(),
      },
      state: { composeTo: 'old@example.test', composeSubject: 'Old', composeInReplyTo: '<x@y>' },
    });
    const root = page.view.container;
    await click(button(root, 'New Message'));
    expect(page.store.get()).toMatchObject({
      composeOpen: true,
      composeTo: '',
      composeSubject: '',
      composeInReplyTo: '',
      composeHtml: '<div>Ana &lt;ana@home&gt;<br>Home &amp; Co</div><br><br>',
    });
    // The mail view's timers for the active account may report in between
    // on a loaded machine, so the statuses are recorded rather than read.
    const statuses = [];
    const stop = page.store.subscribe(() => statuses.push(page.store.get().statusText));
    const before = page.bridge.calls.length;
    await click(button(root, 'Address Book'));
    expect(page.store.get().addressBookOpen).toBe(true);
    expect(statuses).toContain('Loading contacts...');
    expect(callNames(page.bridge).slice(before).filter((name) => name.startsWith('contacts'))).toEqual(['contactsList']);
    reload.resolve({ ok: true, message: 'Loaded 1 contacts', contacts: [{ id: 'c1' }] });
    await settle();
    stop();
    expect(statuses.slice(statuses.indexOf('Loading contacts...'))).toContain('Loaded 1 contacts');
    expect(page.store.get().contacts).toEqual([{ id: 'c1' }]);
  });

  it('without an account: New Message opens an empty message, the menu and the way back show their words', async () => {
    const store = createAppStore();
    startNewMessage(store);
    expect(store.get().composeHtml).toBe('');
    page = await mountPage();
    const root = page.view.container;
    expect(button(root, 'Account').textContent).toBe('Account▼');
    await click(button(root, 'Account'));
    expect(document.getElementById('account-menu-popover').textContent).toContain('No accounts saved');
    await click(button(root, 'Settings'));
    expect(button(root, 'Back to Email')).toBeDefined();
    await act(async () => i18n.changeLanguage('es'));
    expect(button(root, 'Volver a Correo')).toBeDefined();
  });
});
