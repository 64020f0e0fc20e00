// The active account's virtual folders: their load, the one option list
// every folder chooser of the page offers, and the manager's create, rename
// and delete. A folder is identified in the page by its name.
import {
  failureText,
  isOk,
  listOf,
  messageOf,
  virtualFolderCreate,
  virtualFolderDelete,
  virtualFolderList,
  virtualFolderRename,
} from '../../../api/commands.js';
import { selectFolderOptions } from '../../../shared/folderOptions.js';
import { folderOf, reloadCachedHeaders } from '../mailbox/index.js';
import { askConfirm } from '../../../dialogs/PageDialogs.jsx';

export { selectFolderOptions };

// The loaded headers of the active account (none while they belong to
// another one).
const activeHeaders = (state) =>
  state.headersAccountId !== '' && state.headersAccountId !== state.activeAccountId ? [] : listOf(state.loadedHeaders);

// The folders the loaded mail is filed in that have no folder row of their
// own (a rule's, a contact's or a vendor's folder): "INBOX" aside, in the
// order the list first holds them.
function heldFolderNames(options, headers) {
  const listed = new Set(options.map((option) => option.value));
  const held = new Set();
  for (const header of headers) {
    const folder = header ? folderOf(header) : 'INBOX';
    if (folder !== 'INBOX' && !listed.has(folder)) held.add(folder);
  }
  return [...held];
}

let shownInputs = null;
let shownOptions = [];

// The folders the folder lists show: every virtual folder, and beside them
// every folder that holds loaded mail without a row of its own, so that no
// message is filed where the user cannot find it. Stays the same list
// while its inputs do.
export function selectShownFolderOptions(state) {
  const options = selectFolderOptions(state);
  const headers = activeHeaders(state);
  if (shownInputs && shownInputs[0] === options && shownInputs[1] === headers) return shownOptions;
  const held = heldFolderNames(options, headers).map((name) =>
    Object.freeze({ value: name, label: name, scope: 'held', autoDeleteDays: 0 }),
  );
  shownInputs = [options, headers];
  shownOptions = held.length === 0 ? options : Object.freeze([...options, ...held]);
  return shownOptions;
}

// Whether the folder can stay selected: it is listed, or loaded mail is
// filed in it.
const folderShown = (state, name, folderRecords) =>
  folderRecords.some((record) => record.name === name) || activeHeaders(state).some((header) => header && folderOf(header) === name);

const text = (value) => (typeof value === 'string' ? value : '');
const integer = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

// One folder of a virtualFolderList answer as the page keeps it.
export function folderRecordOf(folder) {
  return {
    id: text(folder.id),
    name: text(folder.name),
    scope: text(folder.scope),
    accountId: text(folder.accountId),
    sortOrder: integer(folder.sortOrder),
    color: text(folder.color),
    icon: text(folder.icon),
    autoDeleteDays: integer(folder.autoDeleteDays),
  };
}

// Loads the folders of the active account (the system ones included). An
// answer is applied only while the account it was asked for is still the
// active one, so a late answer for another account never replaces the list.
// A selected folder the list no longer holds falls back to "INBOX"; a
// rejected call empties the list silently.
export async function loadVirtualFolders(store) {
  const accountId = store.get().activeAccountId;
  let answer;
  try {
    answer = await virtualFolderList(accountId);
  } catch {
    if (store.get().activeAccountId === accountId) store.set({ folderRecords: [] });
    return;
  }
  if (store.get().activeAccountId !== accountId) return;
  const folderRecords = listOf(answer)
    .filter((folder) => folder !== null && typeof folder === 'object')
    .map(folderRecordOf);
  store.set((state) => {
    const patch = { folderRecords };
    const selected = state.selectedFolder;
    if (selected !== 'INBOX' && !folderShown(state, selected, folderRecords)) patch.selectedFolder = 'INBOX';
    return patch;
  });
}

// A save that re-sorted cached mail: the folder panel and the shown list
// follow at once, from the store alone.
export async function showResortedMail(store) {
  if (store.get().activeAccountId === '') return;
  await Promise.all([loadVirtualFolders(store), reloadCachedHeaders(store)]);
}

// What a days field stores for the typed text: the larger of 0 and the
// integer it starts with (text that does not parse counts as 0).
export function daysFromInput(typed) {
  const parsed = Number.parseInt(String(typed), 10);
  return Number.isNaN(parsed) ? 0 : Math.max(0, parsed);
}

// The first account folder of that exact name.
const accountFolderNamed = (state, name) =>
  state.folderRecords.find((record) => record.name === name && record.scope === 'account');

export function openFolderManager(store) {
  store.set({ folderManagerOpen: true, newFolderName: '', editingFolderName: '' });
}

export function closeFolderManager(store) {
  store.set({ folderManagerOpen: false });
}

// One edit through the back end: a rejection shows `lead` and its text, an
// answer with ok false its message; on ok `made` runs, then the folders are
// reloaded before the caller goes on. Resolves with whether the edit was
// made.
async function editThenReload(store, call, lead, made = () => {}) {
  let result;
  try {
    result = await call();
  } catch (error) {
    store.set({ statusText: failureText(lead, error) });
    return false;
  }
  if (!isOk(result)) {
    store.set({ statusText: messageOf(result) });
    return false;
  }
  made();
  await loadVirtualFolders(store);
  return true;
}

export async function createFolder(store) {
  const state = store.get();
  const name = state.newFolderName.trim();
  if (name === '') {
    store.set({ statusText: 'Please enter a folder name' });
    return;
  }
  store.set({ statusText: `Creating folder "${name}"...` });
  const args = {
    name,
    scope: 'account',
    accountId: state.activeAccountId,
    color: '',
    icon: '',
    autoDeleteDays: state.newFolderAutoDeleteDays,
  };
  // What the user typed stays unless the folder was made.
  const created = await editThenReload(store, () => virtualFolderCreate(args), 'Create folder failed: ', () =>
    store.set({ newFolderName: '', newFolderAutoDeleteDays: 0 }),
  );
  if (!created) return;
  store.set({ statusText: `Folder "${name}" created.` });
}

export async function updateFolder(store, oldName, newNameText, days) {
  const name = String(newNameText ?? '').trim();
  if (name === '') {
    store.set({ statusText: 'Please enter a folder name' });
    return;
  }
  const record = accountFolderNamed(store.get(), oldName);
  if (!record) {
    store.set({ statusText: `Folder "${oldName}" not found.` });
    return;
  }
  // The selected folder follows its new name before the reload, which
  // would otherwise find the old name gone and select "INBOX".
  const renamed = await editThenReload(
    store,
    () => virtualFolderRename({ id: record.id, name, autoDeleteDays: days }),
    'Update folder failed: ',
    () => store.set((state) => (state.selectedFolder === oldName ? { selectedFolder: name } : {})),
  );
  if (!renamed) return;
  store.set({
    editingFolderName: '',
    editingFolderNewName: '',
    editingFolderAutoDeleteDays: 0,
    statusText: 'Folder updated.',
  });
}

export async function deleteFolder(store, name, confirm = askConfirm) {
  if (!(await confirm({ title: 'dialogs.delete_folder', values: { name }, detail: 'delete.cannot_be_undone' }))) return;
  store.set({ statusText: `Deleting folder "${name}"...` });
  const record = accountFolderNamed(store.get(), name);
  if (!record) {
    store.set({ statusText: `Folder "${name}" not found.` });
    return;
  }
  const deleted = await editThenReload(store, () => virtualFolderDelete({ id: record.id }), 'Delete folder failed: ');
  if (!deleted) return;
  store.set((state) => ({
    statusText: `Folder "${name}" deleted.`,
    ...(state.selectedFolder === name ? { selectedFolder: 'INBOX' } : {}),
  }));
}
