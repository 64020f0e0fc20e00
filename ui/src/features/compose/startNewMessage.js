// A new message: empty compose fields, the active account's signature as
// the body, and the compose window open. (Filling the editor element once
// it is shown belongs to the compose window.)
import { activeAccountOf } from '../../app/activeAccount.js';

export function escapeHtml(text) {
  return String(text ?? '')
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;')
    .replaceAll("'", '&#39;');
}

// The signature as HTML, or "" when the account has none.
export function signatureBlock(account) {
  const signature = String(account?.signature ?? '').trim();
  if (signature === '') return '';
  return `<div>${escapeHtml(signature).replaceAll('\n', '<br>')}</div><br><br>`;
}

// The fields a new message starts without.
const CLEARED_FIELDS = [
  'composeTo', 'composeCc', 'composeBcc', 'composeReplyTo', 'composeSubject', 'composeInReplyTo', 'composeReferences',
];

export function startNewMessage(store) {
  store.set((state) => ({
    ...Object.fromEntries(CLEARED_FIELDS.map((field) => [field, ''])),
    composeHtml: signatureBlock(activeAccountOf(state)),
    composeOpen: true,
  }));
}
