// The folder panel, the message list, the toolbar and the folder manager
// drawn in jsdom from a store.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../test/store.js';
import { StoreProvider } from '../../../store/store.js';
import { installBridge } from '../../../bridge/index.js';
import { createMockBridge } from '../../../bridge/mock.js';
import { initI18n } from '../../../i18n/index.js';
import { act, render, settle } from '../../../test/render.js';
import { lightThemeDefaults } from '../../../theme/theme.js';
import { VirtualFolderManagerDialog } from '../folders/VirtualFolderManagerDialog.jsx';
import { openMessageByUid } from '../message/index.js';
import { MessageToolbar } from '../toolbar/MessageToolbar.jsx';
import { FolderPanel } from './FolderPanel.jsx';
import { MessageListPane } from './MessageListPane.jsx';

vi.mock('../message/index.js', () => ({ openMessageByUid: vi.fn(), moveOneMessage: vi.fn(), openMessageSource: vi.fn() }));

initI18n();

const theme = lightThemeDefaults;
const header = (uid, fields = {}) => ({ uid, subject: `Subject ${uid}`, from: `From ${uid}`, date: 'not a date', seen: false, flagged: false, folder: 'INBOX', ...fields });
const record = (name, scope = 'account', autoDeleteDays = 0) => ({ id: `id-${name}`, name, scope, accountId: scope === 'account' ? 'a1' : '', sortOrder: 0, color: '', icon: '', autoDeleteDays });

let view;
let bridge;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  vi.mocked(openMessageByUid).mockClear();
});

async function draw(Component, state, handlers = {}) {
  bridge = createMockBridge(handlers);
  installBridge(bridge);
  const store = createAppStore({ activeAccountId: 'a1', headersAccountId: 'a1', ...state });
  view = await render(
    <StoreProvider store={store}>
      <Component theme={theme} />
    </StoreProvider>,
  );
  return { store, root: view.container };
}

const click = (element) => act(async () => element.dispatchEvent(new MouseEvent('click', { bubbles: true })));
const key = (element, name) => act(async () => element.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true })));
const buttonNamed = (root, name) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === name || b.title === name || b.getAttribute('aria-label') === name);

describe('FolderPanel', () => {
  const state = {
    folderRecords: [record('Vendors', 'system'), record('Blocked', 'system'), record('receipts')],
    loadedHeaders: [header(1, { folder: 'Vendors' }), header(2, { folder: ' ' }), header(3, { folder: 'Vendors', seen: true }), header(4)],
  };

  it('lists the folders by label, then Unsorted, with unread badges titled "Unread emails"', async () => {
    const { root } = await draw(FolderPanel, state);
    const rows = [...root.querySelector('nav').querySelectorAll('button')].map((b) => b.textContent);
    expect(rows).toEqual(['Blocked', 'receipts', 'Vendors1', 'Unsorted2']);
    const badges = [...root.querySelectorAll('[title="Unread emails"]')].map((b) => b.textContent);
    expect(badges).toEqual(['1', '2']);
    expect(buttonNamed(root, 'Unsorted2').style.fontWeight).toBe('700');
  });

  it('a folder click filters and returns to INBOX; a server mailbox clears the filter', async () => {
    const { store, root } = await draw(FolderPanel, { ...state, selectedMailbox: 'Archive', serverMailboxes: ['Archive', 'INBOX'] });
    await click(buttonNamed(root, 'Vendors1'));
    expect([store.get().selectedFolder, store.get().selectedMailbox]).toEqual(['Vendors', 'INBOX']);
    const server = buttonNamed(root, 'Server▲');
    await click(server);
    expect(buttonNamed(root, 'Server▼').getAttribute('aria-expanded')).toBe('true');
    await click(buttonNamed(root, 'Archive'));
    expect([store.get().selectedFolder, store.get().selectedMailbox, store.get().loadedHeaders]).toEqual(['', 'Archive', []]);
    expect(buttonNamed(root, 'Archive').style.background).not.toBe('transparent');
  });

  it('shows six grey placeholder rows while no mailbox is listed', async () => {
    const { root } = await draw(FolderPanel, { serverSectionOpen: true });
    const rows = [...root.querySelector('[data-testid="server-mailboxes"]').children];
    expect(rows.map((r) => [r.tagName, r.textContent, r.style.color])).toEqual(
      ['Inbox', 'Sent', 'Categories', 'Drafts', 'Trash', 'Spam'].map((text) => ['DIV', text, 'rgb(119, 119, 119)']),
    );
  });

  it('the manage button opens the manager with empty name fields', async () => {
    const { store, root } = await draw(FolderPanel, { newFolderName: 'x', editingFolderName: 'y', newFolderAutoDeleteDays: 4 });
    await click(buttonNamed(root, 'Create and Edit Custom Virtual Folders'));
    const s = store.get();
    expect([s.folderManagerOpen, s.newFolderName, s.editingFolderName, s.newFolderAutoDeleteDays]).toEqual([true, '', '', 4]);
  });
});

describe('MessageListPane', () => {
  it('says "No messages loaded." only with nothing loaded; a filter leaving nothing shows an empty table', async () => {
    const { store, root } = await draw(MessageListPane, {});
    expect(root.textContent).toContain('No messages loaded.');
    await act(async () => store.set({ loadedHeaders: [header(1)], messageSearch: 'zzz' }));
    expect(root.textContent).not.toContain('No messages loaded.');
    expect(root.querySelector('table').getAttribute('aria-rowcount')).toBe('0');
  });

  it('draws rows by their state: open, seen, unseen; flag, placeholders and the raw date', async () => {
    const { root } = await draw(MessageListPane, {
      loadedHeaders: [header(3, { flagged: true }), header(2, { seen: true }), header(1, { from: '', subject: '' })],
      openMessageKey: 'a1:INBOX:3',
    });
    const rows = [...root.querySelectorAll('tr[role="row"]')];
    expect(rows.map((r) => r.style.background)).toEqual(['rgb(241, 245, 255)', 'rgb(249, 249, 249)', 'rgb(255, 255, 240)']);
    expect(rows[0].textContent).toContain('🚩');
    expect(rows[0].querySelector('[aria-hidden="true"]').textContent).toContain('🚩');
    expect(rows[2].textContent).toContain('(no from)(no subject)not a date');
  });

  it('a row click opens the message; the tick cell never does', async () => {
    const { store, root } = await draw(MessageListPane, { loadedHeaders: [header(8), header(7)], selectedMailbox: ' Work ', selectedFolder: '' });
    const [first, second] = root.querySelectorAll('tr[role="row"]');
    await click(second.querySelector('td'));
    await click(second.querySelector('input'));
    expect(openMessageByUid).not.toHaveBeenCalled();
    expect(store.get().selectedKeys).toEqual({ 'a1:Work:7': true });
    await click(first.querySelectorAll('td')[1]);
    expect(store.get().openMessageKey).toBe('a1:Work:8');
    expect(vi.mocked(openMessageByUid).mock.calls[0].slice(1)).toEqual([8, 'Work']);
  });

  it('select-all ticks the visible rows, not only the drawn ones', async () => {
    const headers = Array.from({ length: 300 }, (_, i) => header(300 - i));
    const { store, root } = await draw(MessageListPane, { loadedHeaders: headers });
    expect(root.querySelectorAll('tr[role="row"]').length).toBeLessThan(60);
    await click(root.querySelector('input[aria-label="Select all"]'));
    expect(Object.keys(store.get().selectedKeys)).toHaveLength(300);
    expect(root.querySelector('input[aria-label="Select all"]').checked).toBe(true);
    // The list keeps its full height in the spacer below the drawn rows.
    const spacer = root.querySelector('tbody').lastElementChild;
    expect(spacer.getAttribute('aria-hidden')).toBe('true');
    expect(parseFloat(spacer.style.height)).toBeGreaterThan(200 * 60);
  });

  it('is one tab stop: arrows move, Enter opens, Space ticks', async () => {
    const { store, root } = await draw(MessageListPane, { loadedHeaders: [header(3), header(2), header(1)] });
    const grid = root.querySelector('[role="grid"]');
    expect([...root.querySelectorAll('tr input')].every((input) => input.tabIndex === -1)).toBe(true);
    expect(grid.tabIndex).toBe(0);
    await key(grid, 'ArrowDown');
    await key(grid, 'ArrowDown');
    await key(grid, 'ArrowDown');
    await key(grid, 'ArrowUp');
    await key(grid, ' ');
    await key(grid, 'Enter');
    expect(store.get().selectedKeys).toEqual({ 'a1:INBOX:2': true });
    expect(vi.mocked(openMessageByUid).mock.calls[0].slice(1)).toEqual([2, 'INBOX']);
    expect(grid.getAttribute('aria-activedescendant')).toBe(root.querySelectorAll('tr[role="row"]')[1].id);
    expect(root.querySelectorAll('tr[role="row"]')[1].style.outline).not.toBe('');
  });

  it('the cursor stays on its message when new headers arrive above it', async () => {
    const { store, root } = await draw(MessageListPane, { loadedHeaders: [header(3), header(2), header(1)] });
    const grid = root.querySelector('[role="grid"]');
    await key(grid, 'ArrowDown');
    await act(async () => store.set({ loadedHeaders: [header(5), header(4), header(3), header(2), header(1)] }));
    const ringed = () => [...root.querySelectorAll('tr[role="row"]')].find((row) => row.id === grid.getAttribute('aria-activedescendant')).dataset.key;
    expect(ringed()).toBe('a1:INBOX:2');
    await key(grid, 'ArrowDown');
    expect(ringed()).toBe('a1:INBOX:1');
    // Its message gone, the cursor keeps its place.
    await act(async () => store.set({ loadedHeaders: [header(5), header(4), header(3), header(2)] }));
    expect(ringed()).toBe('a1:INBOX:2');
  });
});

describe('MessageToolbar', () => {
  const buttons = (root) => [...root.querySelectorAll('[role="toolbar"] button, [role="toolbar"] select')];

  it('without a tick every control is dimmed to 0.45 and inert; the permanent button only where it belongs', async () => {
    const { store, root } = await draw(MessageToolbar, { selectedMailbox: 'INBOX' });
    expect(buttons(root).map((b) => [b.getAttribute('aria-label'), b.disabled, b.style.opacity])).toEqual([
      ['Archive', true, '0.45'],
      ['Spam', true, '0.45'],
      ['Trash', true, '0.45'],
      ['More', true, '0.45'],
    ]);
    await act(async () => store.set({ selectedMailbox: 'Deleted Items', selectedKeys: { 'a1:Deleted Items:4': true } }));
    const permanent = buttons(root)[3];
    expect([permanent.title, permanent.disabled, permanent.style.background, permanent.style.color]).toEqual([
      'Delete permanently',
      false,
      'rgb(220, 53, 69)',
      'rgb(255, 255, 255)',
    ]);
    await click(permanent);
    expect(store.get().bulkDeleteConfirmOpen).toBe(true);
  });

  it('the More menu acts and returns to its placeholder', async () => {
    const { store, root } = await draw(
      MessageToolbar,
      { selectedKeys: { 'a1:INBOX:4': true } },
      { imapSetFlags: () => ({ ok: true, message: 'Flags updated', rows: [] }), imapFetchHeaders: () => ({ ok: true, message: 'Loaded 0 headers', headers: [] }) },
    );
    const select = root.querySelector('select');
    expect([...select.options].map((o) => [o.value, o.textContent, o.disabled])).toEqual([
      ['', 'More', true],
      ['mark_new', 'Mark as new', false],
      ['mark_read', 'Mark as read', false],
      ['flag', 'Flag', false],
      ['unflag', 'Unflag', false],
      ['mark_all_read', 'Mark all as read', false],
    ]);
    select.value = 'mark_new';
    await act(async () => select.dispatchEvent(new Event('change', { bubbles: true })));
    await settle();
    expect(select.value).toBe('');
    expect(bridge.calls[0].args.action).toBe('mark_unread');
    expect(store.get().lastActionResult.message).toBe('Flags updated');
  });
});

describe('VirtualFolderManager', () => {
  const open = (fields = {}) => ({
    folderManagerOpen: true,
    folderRecords: [record('Vendors', 'system'), record('Receipts', 'account', 7), record('Trips')],
    accounts: [{ id: 'a1', label: 'Home' }],
    ...fields,
  });
  const dialog = () => document.querySelector('[role="dialog"]');

  it('lists the account folders under the account heading and takes the focus', async () => {
    const outside = document.createElement('button');
    document.body.appendChild(outside);
    outside.focus();
    const { store } = await draw(VirtualFolderManagerDialog, open());
    expect(dialog().getAttribute('aria-labelledby')).not.toBeNull();
    expect(document.activeElement).toBe(dialog());
    expect(dialog().textContent).toContain('Home Folders');
    expect([...dialog().querySelectorAll('[data-folder]')].map((row) => row.textContent)).toEqual(['ReceiptsAuto-delete after 7 day(s)', 'Trips']);
    await act(async () => store.set({ folderManagerOpen: false }));
    expect(document.activeElement).toBe(outside);
    outside.remove();
  });

  it('closes on a press on the backdrop or on Escape, not on a press inside the box', async () => {
    const { store } = await draw(VirtualFolderManagerDialog, open());
    const press = (element) => act(async () => element.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    await press(dialog());
    expect(store.get().folderManagerOpen).toBe(true);
    await press(document.querySelector('[data-testid="folder-manager-backdrop"]'));
    expect(store.get().folderManagerOpen).toBe(false);
    await act(async () => store.set({ folderManagerOpen: true }));
    await key(dialog(), 'Escape');
    expect(store.get().folderManagerOpen).toBe(false);
  });

  it('edit mode: one row, focused; Escape ends it; Enter saves; it survives closing', async () => {
    const { store } = await draw(VirtualFolderManagerDialog, open(), { virtualFolderRename: () => ({ ok: false, message: 'A folder named "vendors" already exists.' }) });
    const edit = (name) => click(dialog().querySelector(`[aria-label="Edit folder: ${name}"]`));
    await edit('Receipts');
    expect([store.get().editingFolderName, store.get().editingFolderNewName, store.get().editingFolderAutoDeleteDays]).toEqual(['Receipts', 'Receipts', 7]);
    await edit('Trips');
    const input = dialog().querySelector('[data-folder="Trips"] input[type="text"]');
    expect(document.activeElement).toBe(input);
    expect(dialog().querySelectorAll('input[type="text"]').length).toBe(2);
    await key(input, 'Escape');
    expect(store.get().editingFolderName).toBe('');
    await edit('Trips');
    await act(async () => store.set({ editingFolderNewName: 'vendors', editingFolderAutoDeleteDays: 3 }));
    await key(dialog().querySelector('[data-folder="Trips"] input[type="text"]'), 'Enter');
    await settle();
    expect(bridge.calls.find((c) => c.name === 'virtualFolderRename').args).toEqual({ id: 'id-Trips', name: 'vendors', autoDeleteDays: 3 });
    expect(store.get().editingFolderName).toBe('Trips');
    await act(async () => store.set({ folderManagerOpen: false }));
    await act(async () => store.set({ folderManagerOpen: true }));
    expect(dialog().querySelector('[data-folder="Trips"] input[type="text"]')).not.toBeNull();
  });

  it('Create is disabled while the name is blank, but Enter always asks', async () => {
    const { store } = await draw(VirtualFolderManagerDialog, open({ newFolderName: '  ' }));
    const create = buttonNamed(dialog(), 'Create');
    expect(create.disabled).toBe(true);
    await key(dialog().querySelector('input[placeholder="New folder name..."]'), 'Enter');
    expect(store.get().statusText).toBe('Please enter a folder name');
    await act(async () => store.set({ newFolderName: 'Travel' }));
    expect(create.disabled).toBe(false);
  });

  it('without an account: "My Folders" and the empty text', async () => {
    await draw(VirtualFolderManagerDialog, open({ activeAccountId: '', folderRecords: [record('Vendors', 'system')] }));
    expect(dialog().textContent).toContain('My Folders');
    expect(dialog().textContent).toContain('No folders yet. Create one below!');
  });
});
