import { afterEach, describe, expect, it } from 'vitest';
import { createAppStore } from '../../../test/store.js';
import { heldAnswer, createMockBridge } from '../../../bridge/mock.js';
import { installBridge } from '../../../bridge/index.js';
import { createFolder, daysFromInput, deleteFolder, folderRecordOf, loadVirtualFolders, selectFolderOptions, selectShownFolderOptions, updateFolder } from './index.js';

const folder = (id, name, scope = 'account', extra = {}) => ({
  id,
  name,
  scope,
  accountId: scope === 'account' ? 'a1' : '',
  sortOrder: 0,
  color: '',
  icon: '',
  autoDeleteDays: 0,
  createdAt: '2026-01-01T00:00:00Z',
  updatedAt: '2026-01-01T00:00:00Z',
  deletedAt: null,
  ...extra,
});

const SYSTEM = folder('system-vf-vendors', 'Vendors', 'system');

function setup(handlers, state = {}) {
  const bridge = createMockBridge(handlers);
  installBridge(bridge);
  const store = createAppStore({ activeAccountId: 'a1', ...state });
  return { bridge, store };
}

afterEach(() => installBridge(null));

describe('loadVirtualFolders', () => {
  it.each([
    ['a list', () => [SYSTEM, folder('f1', 'Receipts', 'account', { autoDeleteDays: 7 })], 'Receipts', ['Vendors', 'Receipts'], 'Receipts'],
    ['null', () => null, 'INBOX', [], 'INBOX'],
    ['a list without the selected folder', () => [SYSTEM], 'Receipts', ['Vendors'], 'INBOX'],
    // A folder that holds loaded mail stays selectable without a row.
    ['a list without the folder the mail is filed in', () => [SYSTEM], 'Held', ['Vendors'], 'Held'],
    // A rejection empties the list silently and keeps the selection.
    ['a rejection', () => Promise.reject('DB open failed: x'), 'Receipts', [], 'Receipts'],
  ])('applies %s', async (_what, answer, selectedFolder, names, selectedAfter) => {
    const loadedHeaders = [{ uid: 1, subject: '', from: '', date: '', seen: false, flagged: false, folder: 'Held' }];
    const { store, bridge } = setup(
      { virtualFolderList: answer },
      { selectedFolder, folderRecords: [folder('old', 'Old')], statusText: 'Ready', loadedHeaders, headersAccountId: 'a1' },
    );
    await loadVirtualFolders(store);
    expect(bridge.calls).toEqual([{ kind: 'command', name: 'virtualFolderList', args: { accountId: 'a1' } }]);
    expect(store.get().folderRecords.map((record) => record.name)).toEqual(names);
    expect(store.get().selectedFolder).toBe(selectedAfter);
    expect(store.get().statusText).toBe('Ready');
  });

  it('drops an answer for an account that is no longer active', async () => {
    const held = heldAnswer();
    const { store } = setup({ virtualFolderList: () => held.promise }, { activeAccountId: '' });
    const load = loadVirtualFolders(store);
    store.set({ activeAccountId: 'a1', folderRecords: [SYSTEM] });
    held.resolve([]);
    await load;
    expect(store.get().folderRecords).toEqual([SYSTEM]);
  });

  it('keeps each record to the fields the page reads, missing days as 0', async () => {
    const { store } = setup({ virtualFolderList: () => [{ ...folder('f1', 'Receipts'), autoDeleteDays: undefined }] });
    await loadVirtualFolders(store);
    expect(store.get().folderRecords).toEqual([
      { id: 'f1', name: 'Receipts', scope: 'account', accountId: 'a1', sortOrder: 0, color: '', icon: '', autoDeleteDays: 0 },
    ]);
    const options = selectFolderOptions(store.get());
    expect(options).toEqual([{ value: 'Receipts', label: 'Receipts', scope: 'account', autoDeleteDays: 0 }]);
    // The same list object while the records stay.
    store.set({ statusText: 'x' });
    expect(selectFolderOptions(store.get())).toBe(options);
  });
});

describe('the folders the panel shows', () => {
  const mail = (uid, folder) => ({ uid, subject: '', from: '', date: '', seen: false, flagged: false, folder });
  it('adds every folder that holds loaded mail without a row of its own, once, "INBOX" aside', () => {
    const folderRecords = [SYSTEM, folder('f1', 'Receipts')].map(folderRecordOf);
    const loadedHeaders = [mail(6, 'Promotions'), mail(5, ' Receipts '), mail(4, ''), mail(3, 'INBOX'), mail(2, 'Promotions'), mail(1, 'Bills')];
    const state = { folderRecords, loadedHeaders, headersAccountId: 'a1', activeAccountId: 'a1' };
    const shown = selectShownFolderOptions(state);
    expect(shown.map((option) => [option.value, option.scope])).toEqual([
      ['Vendors', 'system'],
      ['Receipts', 'account'],
      ['Promotions', 'held'],
      ['Bills', 'held'],
    ]);
    expect(selectShownFolderOptions({ ...state })).toBe(shown);
    // Headers of another account add nothing.
    expect(selectShownFolderOptions({ ...state, headersAccountId: 'a2' })).toBe(selectFolderOptions(state));
  });
});

it.each([
  ['-5', 0],
  ['abc', 0],
  ['12.9', 12],
  ['', 0],
  ['30', 30],
])('a days field typed %j stores %i', (typed, days) => {
  expect(daysFromInput(typed)).toBe(days);
});

describe('manager handlers', () => {
  const records = [SYSTEM, folder('dup-system', 'Vendors'), folder('f1', 'Receipts'), folder('f2', 'Receipts')].map((r) => ({
    id: r.id,
    name: r.name,
    scope: r.scope,
    accountId: r.accountId,
    sortOrder: 0,
    color: '',
    icon: '',
    autoDeleteDays: 0,
  }));

  it('create: a blank name sends nothing; ok clears the fields, reloads, then reports', async () => {
    const { store, bridge } = setup({
      virtualFolderCreate: () => ({ ok: true, message: 'Virtual folder created' }),
      virtualFolderList: () => [folder('f9', 'Travel')],
    });
    store.set({ newFolderName: '   ' });
    await createFolder(store);
    expect([bridge.calls.length, store.get().statusText]).toEqual([0, 'Please enter a folder name']);
    store.set({ newFolderName: ' Travel ', newFolderAutoDeleteDays: 14 });
    await createFolder(store);
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([
      ['virtualFolderCreate', { name: 'Travel', scope: 'account', accountId: 'a1', color: '', icon: '', autoDeleteDays: 14 }],
      ['virtualFolderList', { accountId: 'a1' }],
    ]);
    expect([store.get().newFolderName, store.get().newFolderAutoDeleteDays, store.get().statusText]).toEqual(['', 0, 'Folder "Travel" created.']);
  });

  it.each([
    ['ok false', () => ({ ok: false, message: 'Folder already exists' }), 'Folder already exists'],
    ['a rejection', () => Promise.reject('boom'), 'Create folder failed: boom'],
  ])('create answered with %s keeps what was typed', async (_what, answer, status) => {
    const { store } = setup({ virtualFolderCreate: answer });
    store.set({ newFolderName: 'Travel', newFolderAutoDeleteDays: 3 });
    await createFolder(store);
    expect([store.get().newFolderName, store.get().newFolderAutoDeleteDays, store.get().statusText]).toEqual(['Travel', 3, status]);
  });

  it('rename: by the first account-scope record of the name; the selection follows; a failure keeps edit mode', async () => {
    const renames = [{ ok: false, message: 'A folder named "vendors" already exists.' }, { ok: true, message: 'Virtual folder renamed' }];
    const { store, bridge } = setup({
      virtualFolderRename: () => renames.shift(),
      virtualFolderList: () => [folder('f1', 'Trips'), folder('f2', 'Receipts')],
    });
    store.set({ folderRecords: records, selectedFolder: 'Receipts', editingFolderName: 'Receipts', editingFolderNewName: 'vendors', editingFolderAutoDeleteDays: 5 });
    await updateFolder(store, 'Receipts', 'vendors', 5);
    expect([store.get().statusText, store.get().editingFolderName]).toEqual(['A folder named "vendors" already exists.', 'Receipts']);
    await updateFolder(store, 'Receipts', ' Trips ', 5);
    expect(bridge.calls.filter((c) => c.name === 'virtualFolderRename').map((c) => c.args)).toEqual([
      { id: 'f1', name: 'vendors', autoDeleteDays: 5 },
      { id: 'f1', name: 'Trips', autoDeleteDays: 5 },
    ]);
    const s = store.get();
    expect([s.statusText, s.selectedFolder, s.editingFolderName, s.editingFolderNewName, s.editingFolderAutoDeleteDays]).toEqual([
      'Folder updated.',
      'Trips',
      '',
      '',
      0,
    ]);
  });

  it('renaming the selected folder keeps it selected although the reloaded list no longer holds the old name', async () => {
    const { store } = setup({
      virtualFolderRename: () => ({ ok: true, message: 'Virtual folder renamed' }),
      virtualFolderList: () => [SYSTEM, folder('f1', 'Bills')],
    });
    store.set({ folderRecords: [SYSTEM, folder('f1', 'Receipts')].map(folderRecordOf), selectedFolder: 'Receipts' });
    await updateFolder(store, 'Receipts', 'Bills', 0);
    expect([store.get().statusText, store.get().selectedFolder]).toEqual(['Folder updated.', 'Bills']);
  });

  it.each([
    ['a blank name', 'Receipts', '  ', 'Please enter a folder name'],
    ['only a system folder of that name', 'Blocked', 'X', 'Folder "Blocked" not found.'],
  ])('rename with %s sends nothing', async (_what, oldName, newName, status) => {
    const { store, bridge } = setup({});
    store.set({ folderRecords: [...records, { ...records[0], id: 'system-vf-blocked', name: 'Blocked' }] });
    await updateFolder(store, oldName, newName, 0);
    expect([bridge.calls.length, store.get().statusText]).toEqual([0, status]);
  });

  it('delete asks first; the deleted selection falls back to INBOX', async () => {
    const { store, bridge } = setup({ virtualFolderDelete: () => ({ ok: true, message: 'Virtual folder deleted' }), virtualFolderList: () => [] });
    store.set({ folderRecords: records, selectedFolder: 'Receipts', statusText: 'Ready' });
    const asked = [];
    await deleteFolder(store, 'Receipts', (question) => asked.push(question) && false);
    expect([bridge.calls.length, store.get().statusText]).toEqual([0, 'Ready']);
    await deleteFolder(store, 'Receipts', () => true);
    expect(asked).toEqual([{ title: 'dialogs.delete_folder', values: { name: 'Receipts' }, detail: 'delete.cannot_be_undone' }]);
    expect(bridge.calls[0]).toMatchObject({ name: 'virtualFolderDelete', args: { id: 'f1' } });
    expect([store.get().statusText, store.get().selectedFolder]).toEqual(['Folder "Receipts" deleted.', 'INBOX']);
  });
});
