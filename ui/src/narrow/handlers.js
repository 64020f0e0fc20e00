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
  store.set({ selectedMailbox: 'INBOX', selectedFolder: 'INBOX' });
  store.set({ activeAccountId: accountId });
}

export function replyFromNarrow(store, message) {
  store.set(narrowReplyFields(message));
}
