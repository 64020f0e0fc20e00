// The mailbox view's handlers and the values derived from its state: the
// header pipeline, the mailbox list, the re-run of sorting, the filtered
// list with its unread counts.
import {
  failureText,
  imapClearCache,
  imapFetchHeaders,
  imapListMailboxes,
  imapLoadCachedHeaders,
  imapPrefetchRawSources,
  isOk,
  listOf,
  messageOf,
  reclassifyInboxCachedMessages,
  reclassifyStaleCachedMessages,
} from '../../../api/commands.js';
import { makeMessageKey } from '../messageKey.js';

export const NO_ACCOUNT = 'No account selected.';

// The shown mailbox as keys and commands name it: trimmed, "INBOX" when
// empty.
export function shownMailbox(state) {
  const mailbox = String(state.selectedMailbox ?? '').trim();
  return mailbox === '' ? 'INBOX' : mailbox;
}

// The key of a row of the shown list.
export const rowKey = (state, header) => makeMessageKey(state.activeAccountId, shownMailbox(state), header?.uid);

const shownNow = (store, accountId, mailbox) => {
  const state = store.get();
  return state.activeAccountId === accountId && state.selectedMailbox === mailbox;
};

// The texts with which the back end reports a re-classification pass that
// changed nothing.
const NOTHING_RECLASSIFIED = {
  inbox: 'Reclassified 0 inbox messages',
  stale: 'Reclassified 0 stale messages',
};

// A pass that changed something may have left more to do (the back end
// takes 1000 messages per call), so the list is loaded again until a pass
// reports none. An error answer never holds the zero text, so only an ok
// answer asks for another run.
function startReclassification(store, accountId, mailbox) {
  const passes = [
    [reclassifyInboxCachedMessages, NOTHING_RECLASSIFIED.inbox],
    [reclassifyStaleCachedMessages, NOTHING_RECLASSIFIED.stale],
  ];
  for (const [call, nothing] of passes) {
    call({ accountId, mailbox }).then(
      (result) => {
        if (!isOk(result) || messageOf(result).includes(nothing)) return;
        if (shownNow(store, accountId, mailbox)) refreshHeaders(store);
      },
      () => {},
    );
  }
}

// The full sources of the listed messages are fetched in the background so
// that opening one is served from the cache; the list is then read again
// from the cache, which now holds their folders and flags as parsed.
function startPrefetch(store, accountId, mailbox, limit, headers) {
  if (headers.length === 0) return;
  const uids = headers.map((header) => header?.uid);
  imapPrefetchRawSources({ accountId, mailbox, uids })
    .then(async () => {
      if (!shownNow(store, accountId, mailbox)) return;
      const cached = await imapLoadCachedHeaders({ accountId, mailbox, limit });
      if (isOk(cached) && shownNow(store, accountId, mailbox)) {
        store.set({ loadedHeaders: listOf(cached.headers), headersAccountId: accountId });
      }
    })
    .catch(() => {});
}

// The shown mailbox's cached headers read again, without asking the server:
// after a save that re-sorted cached mail (a contact's or vendor's folder),
// so the list shows each message in its new folder at once. Applied only
// while the same account and mailbox are shown; errors change nothing.
export async function reloadCachedHeaders(store) {
  const state = store.get();
  const accountId = state.activeAccountId;
  if (accountId === '') return;
  const mailbox = state.selectedMailbox;
  try {
    const cached = await imapLoadCachedHeaders({ accountId, mailbox, limit: state.headerLimit });
    if (isOk(cached) && shownNow(store, accountId, mailbox)) {
      store.set({ loadedHeaders: listOf(cached.headers), headersAccountId: accountId });
    }
  } catch {
    // ignored: the next fetch shows the same rows
  }
}

// The header pipeline. At most one main phase runs at a time: a call during
// one returns at once. The returned promise ends with the main phase (the
// fetch and its answer); re-classification and prefetch go on in the
// background. An answer for an account or mailbox no longer shown is
// dropped, and the pipeline then runs once more for what the mail view
// shows now (the automatic fetch for the new state may have been dropped
// while this one ran).
export async function refreshHeaders(store) {
  const state = store.get();
  const accountId = state.activeAccountId;
  if (accountId === '') {
    store.set({ statusText: NO_ACCOUNT });
    return;
  }
  const refs = store.refs;
  if (refs.headerFetchInFlight) return;
  refs.headerFetchInFlight = true;
  const mailbox = state.selectedMailbox;
  let dropped;
  try {
    dropped = await fetchHeaders(store, accountId, mailbox, state.headerLimit);
  } catch (error) {
    refs.headerFetchInFlight = false;
    throw error;
  }
  if (dropped) {
    const now = store.get();
    if (now.activeAccountId !== '' && now.activeView === 'email') refreshHeaders(store);
  }
}

// The main phase: the fetch and its answer. The in-flight flag is cleared
// as soon as the answer arrives, since it is then handled at once, and the
// background work started for it does not hold the flag (a re-run it asks
// for is not dropped). Resolves with whether the answer was dropped as
// stale.
async function fetchHeaders(store, accountId, mailbox, limit) {
  store.set({ statusText: `Fetching headers from ${mailbox}...` });
  let result;
  try {
    result = await imapFetchHeaders({ accountId, mailbox, limit });
  } catch (error) {
    store.refs.headerFetchInFlight = false;
    store.set({ statusText: failureText('Error fetching headers: ', error) });
    return false;
  }
  store.refs.headerFetchInFlight = false;
  if (!isOk(result)) {
    store.set({ statusText: messageOf(result) });
    return false;
  }
  if (!shownNow(store, accountId, mailbox)) return true;
  const headers = listOf(result.headers);
  store.set({ loadedHeaders: headers, headersAccountId: accountId, statusText: messageOf(result) });
  startReclassification(store, accountId, mailbox);
  startPrefetch(store, accountId, mailbox, limit, headers);
  return false;
}

// While the list is empty (a start, another account) the rows the store
// already holds are shown at once: the cache is read on the command thread
// while the fetch issued just before waits on the server. Whatever sets
// the list meanwhile (the fetch's answer, a reset) wins over these rows.
export async function showCachedHeaders(store) {
  const state = store.get();
  const accountId = state.activeAccountId;
  const mailbox = state.selectedMailbox;
  const shown = state.loadedHeaders;
  if (accountId === '' || shown.length > 0) return;
  let cached;
  try {
    cached = await imapLoadCachedHeaders({ accountId, mailbox, limit: state.headerLimit });
  } catch {
    return;
  }
  if (!isOk(cached) || !shownNow(store, accountId, mailbox) || store.get().loadedHeaders !== shown) return;
  const headers = listOf(cached.headers);
  if (headers.length > 0) store.set({ loadedHeaders: headers, headersAccountId: accountId });
}

// Rows shown before any fetch (the host's start rows, read from the store):
// the list draws them at once, and the mail view's reset at mount keeps them
// while they are still what it shows.
export function showFirstRows(store, accountId, headers) {
  store.refs.firstRows = headers;
  store.set({ loadedHeaders: headers, headersAccountId: accountId });
}

export const showsFirstRows = (store, state) =>
  store.refs.firstRows === state.loadedHeaders && state.headersAccountId === state.activeAccountId;

// The mailbox list of the active account. When the list does not hold the
// mailbox selected when it arrives, its first entry is selected. An answer
// for an account no longer active is dropped.
export async function loadMailboxes(store) {
  const accountId = store.get().activeAccountId;
  if (accountId === '') return;
  store.set({ statusText: 'Loading mailboxes...' });
  let result;
  try {
    result = await imapListMailboxes({ accountId });
  } catch (error) {
    if (store.get().activeAccountId === accountId) store.set({ statusText: failureText('Load mailboxes failed(invoke): ', error) });
    return;
  }
  if (store.get().activeAccountId !== accountId) return;
  store.set((now) => {
    const patch = { statusText: messageOf(result) };
    if (!isOk(result)) return patch;
    const mailboxes = listOf(result.mailboxes);
    patch.serverMailboxes = mailboxes;
    if (mailboxes.length > 0 && !mailboxes.includes(now.selectedMailbox)) patch.selectedMailbox = mailboxes[0];
    return patch;
  });
}

// Empties the shown mailbox's cache and fetches its newest headers again,
// which the back end sorts anew; nothing is emptied while the server cannot
// be reached.
export async function rerunSorting(store) {
  const state = store.get();
  if (state.activeAccountId === '') {
    store.set({ statusText: NO_ACCOUNT });
    return;
  }
  store.set({ statusText: 'Clearing cache and refreshing...' });
  let cleared;
  try {
    cleared = await imapClearCache({ accountId: state.activeAccountId, mailbox: state.selectedMailbox });
  } catch (error) {
    store.set({ statusText: failureText('Clear cache failed: ', error) });
    return;
  }
  // The back end keeps the cache when the server cannot give the headers
  // again; its answer says so, and the list keeps what it shows.
  if (!isOk(cleared)) {
    store.set({ statusText: messageOf(cleared, 'Clear cache failed') });
    return;
  }
  store.set({ statusText: 'Cache cleared, fetching fresh data...' });
  await refreshHeaders(store);
}

export function clearSelection(store) {
  store.set({ selectedKeys: {} });
}

// The account or view changed: the mail view starts afresh.
export function resetMailView(store) {
  store.refs.openMessageKey = '';
  store.set({
    serverMailboxes: [],
    loadedHeaders: [],
    selectedKeys: {},
    selectedMailbox: 'INBOX',
    headersAccountId: '',
    openMessageKey: '',
    openMessage: null,
  });
}

// A header's virtual folder: its trimmed folder, "INBOX" when empty.
export function folderOf(header) {
  const folder = typeof header?.folder === 'string' ? header.folder.trim() : '';
  return folder === '' ? 'INBOX' : folder;
}

// The lower-case text a search looks in, once per header record (records
// are never changed in place, only replaced).
const searchTexts = new WeakMap();
function searchTextOf(header) {
  let text = searchTexts.get(header);
  if (text === undefined) {
    text = [header.from, header.subject, header.date].map((part) => (part == null ? '' : String(part))).join(' ').toLowerCase();
    searchTexts.set(header, text);
  }
  return text;
}

// Remembers the last result of `compute` for its inputs (compared with
// Object.is), so a derived list stays the same object while they do.
function lastResult(compute) {
  let inputs = null;
  let result;
  return (...args) => {
    if (inputs && inputs.length === args.length && inputs.every((value, i) => Object.is(value, args[i]))) return result;
    inputs = args;
    result = compute(...args);
    return result;
  };
}

const byFolder = lastResult((headers, selectedFolder) =>
  selectedFolder === '' ? headers : headers.filter((header) => header && folderOf(header) === selectedFolder),
);

const bySearch = lastResult((headers, search) => {
  const needle = String(search ?? '').trim().toLowerCase();
  return needle === '' ? headers : headers.filter((header) => header && searchTextOf(header).includes(needle));
});

const NO_HEADERS = Object.freeze([]);

// The rows of the message list: nothing while the loaded headers belong to
// another account, else the loaded headers filtered by folder, then search.
// The raw date text is searched, not the displayed form.
export function selectVisibleHeaders(state) {
  if (state.headersAccountId !== '' && state.headersAccountId !== state.activeAccountId) return NO_HEADERS;
  return bySearch(byFolder(listOf(state.loadedHeaders), state.selectedFolder), state.messageSearch);
}

// Unread messages per folder over every loaded header (not only the shown
// ones): folder name → count.
const unreadCounts = lastResult((headers) => {
  const counts = new Map();
  for (const header of headers) {
    if (!header || header.seen) continue;
    const folder = folderOf(header);
    counts.set(folder, (counts.get(folder) ?? 0) + 1);
  }
  return counts;
});

export const selectUnreadByFolder = (state) => unreadCounts(listOf(state.loadedHeaders));

// The keys of the shown list's rows share one prefix (account and mailbox).
const keyPrefix = (accountId, mailbox) => makeMessageKey(accountId, mailbox, '');

// The selections that select-all made, with the rows they tick, so that
// the check of every row is not run again over thousands of keys.
const selectAllSelections = new WeakMap();

const everyRowTicked = lastResult((rows, selectedKeys, accountId, mailbox) => {
  if (rows.length === 0) return false;
  const prefix = keyPrefix(accountId, mailbox);
  const made = selectAllSelections.get(selectedKeys);
  if (made && made.rows === rows && made.prefix === prefix) return true;
  return rows.every((header) => selectedKeys[prefix + header.uid] === true);
});

export const selectAllVisibleSelected = (state) =>
  everyRowTicked(selectVisibleHeaders(state), state.selectedKeys, state.activeAccountId, shownMailbox(state));

// The select-all box: when every shown row is ticked it clears the ticks,
// otherwise exactly the shown rows become ticked (ticks outside the view
// are dropped).
export function toggleSelectAll(store) {
  const state = store.get();
  if (selectAllVisibleSelected(state)) {
    clearSelection(store);
    return;
  }
  const prefix = keyPrefix(state.activeAccountId, shownMailbox(state));
  const rows = selectVisibleHeaders(state);
  const selectedKeys = {};
  for (const header of rows) selectedKeys[prefix + header.uid] = true;
  selectAllSelections.set(selectedKeys, { rows, prefix });
  store.set({ selectedKeys });
}

// Flips one tick; an entry once made keeps its place, so the ticked keys
// stay in the order they were first ticked.
export function toggleTick(store, key) {
  store.set((state) => ({ selectedKeys: { ...state.selectedKeys, [key]: state.selectedKeys[key] !== true } }));
}

// Picks one folder of the panel: the list shows the account's "INBOX"
// mailbox filtered by it.
export function chooseFolder(store, folder) {
  store.set((state) => ({
    selectedFolder: folder,
    ...(state.selectedMailbox !== 'INBOX' ? { selectedMailbox: 'INBOX' } : {}),
  }));
}

// Picks one server mailbox, without a folder filter.
export function chooseServerMailbox(store, mailbox) {
  store.set((state) => ({
    ...(mailbox !== state.selectedMailbox ? { loadedHeaders: [] } : {}),
    selectedMailbox: mailbox,
    selectedFolder: '',
  }));
}
