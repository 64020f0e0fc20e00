// The desktop host's start rows put in the store before the first render:
// the stored accounts with the first one active, as the account load makes
// it, and that account's cached INBOX headers as the mail view's first
// rows. Rows of any other shape are ignored: the page then starts as
// without them.
import { showFirstRows } from '../features/mail/mailbox/index.js';

export function showStartRows(store, rows) {
  if (rows === null || typeof rows !== 'object') return;
  const { accountId, mailbox, accounts, headers } = rows;
  if (typeof accountId !== 'string' || accountId === '' || mailbox !== store.get().selectedMailbox) return;
  if (!Array.isArray(accounts) || accounts[0]?.id !== accountId || !Array.isArray(headers)) return;
  store.set({ accounts, activeAccountId: accountId });
  showFirstRows(store, accountId, headers);
}
