// The narrow layout's handlers on the application state.
import { narrowReplyFields } from './rows.js';

// Another account from the drawer: the list, ticks and open message of the
// old one go first, then the mailbox and folder return to the inbox, then
// the account changes (the root's effects load its mailboxes and headers).
// The active account again: nothing.
export function selectAccountFromDrawer(store, accountId) {
  if (accountId === store.get().activeAccountId) return;
  store.set({ loadedHeaders: [] });
  store.set({ selectedKeys: {} });
  store.refs.openMessageKey = '';
  store.set({ openMessageKey: '', openMessage: null });
  store.refs.selectedMailbox = 'INBOX';
  store.set({ selectedMailbox: 'INBOX', selectedFolder: 'INBOX' });
  store.refs.activeAccountId = accountId;
  store.set({ activeAccountId: accountId });
}

export function replyFromNarrow(store, message) {
  store.set(narrowReplyFields(message));
}

// The loaded headers of the active account as the desktop list shows them:
// by virtual folder, then by the desktop search text (From, subject and
// the raw date). Kept per input, so the same array comes back while the
// headers, the folder and the search are unchanged.
let lastInput = null;
let lastOutput = [];
const NONE = [];

export function visibleHeadersOf(state) {
  const { loadedHeaders, headersAccountId, activeAccountId, selectedFolder, messageSearch } = state;
  if (
    lastInput &&
    lastInput.loadedHeaders === loadedHeaders &&
    lastInput.headersAccountId === headersAccountId &&
    lastInput.activeAccountId === activeAccountId &&
    lastInput.selectedFolder === selectedFolder &&
    lastInput.messageSearch === messageSearch
  ) {
    return lastOutput;
  }
  lastInput = { loadedHeaders, headersAccountId, activeAccountId, selectedFolder, messageSearch };
  lastOutput = filterVisible(state);
  return lastOutput;
}

function filterVisible({ loadedHeaders, headersAccountId, activeAccountId, selectedFolder, messageSearch }) {
  if (headersAccountId !== '' && headersAccountId !== activeAccountId) return NONE;
  let rows = loadedHeaders;
  if (selectedFolder !== '') {
    rows = rows.filter((header) => {
      const folder = String(header?.folder ?? '').trim() || 'INBOX';
      return selectedFolder === 'INBOX' ? folder === 'INBOX' : folder === selectedFolder;
    });
  }
  const needle = String(messageSearch ?? '').trim().toLowerCase();
  if (needle !== '') {
    rows = rows.filter((header) =>
      `${header?.from ?? ''} ${header?.subject ?? ''} ${header?.date ?? ''}`.toLowerCase().includes(needle),
    );
  }
  return rows;
}
