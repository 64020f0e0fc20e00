// Pure steps of the message view: the attachment size label, the link taken
// from an unsubscribe answer, the mailbox a request is about and whether an
// open answer is still the one wanted.

// A size as the attachment list shows it: under 1 KB in bytes ("512 B"),
// else bytes / 1024 to the nearest whole number ("3 KB"); a missing or
// unreadable size counts as 0.
export function sizeLabel(sizeBytes) {
  const bytes = Number(sizeBytes);
  const known = Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  return known < 1024 ? `${Math.round(known)} B` : `${Math.round(known / 1024)} KB`;
}

// "📎 {name} ({size})".
export function attachmentLabel(attachment) {
  const name = String(attachment?.filename ?? '');
  return `📎 ${name === '' ? '(unnamed)' : name} (${sizeLabel(attachment?.sizeBytes)})`;
}

// The first http(s) address in the text, without the trailing run of ".",
// ")" and ">" characters that end a sentence or a bracket, trimmed; null
// when there is none.
export function unsubscribeLinkIn(text) {
  const match = /https?:\/\/\S+/.exec(String(text ?? ''));
  if (!match) return null;
  const link = match[0].replace(/[.)>]+$/, '').trim();
  return link === '' ? null : link;
}

// The mailbox of a request: the given one, else the selected one, else
// "INBOX", trimmed.
export function mailboxOf(given, selectedMailbox) {
  for (const candidate of [given, selectedMailbox]) {
    const text = typeof candidate === 'string' ? candidate.trim() : '';
    if (text !== '') return text;
  }
  return 'INBOX';
}

// An open answer applies only while the stale-answer copy still holds the
// key of its request.
export const isLatestOpen = (refs, key) => refs.openMessageKey === key;

// Whether the loaded header list is the one of (account, mailbox): only
// then do its rows stand for that mailbox's messages.
export const listShows = (state, accountId, mailbox) =>
  state.activeAccountId === accountId && mailboxOf(state.selectedMailbox, '') === mailbox;

// The mailbox of the open message: the one its answer names, else the one
// it was asked for (from its key).
export function openMailboxOf(state) {
  const named = typeof state.openMessage?.mailbox === 'string' ? state.openMessage.mailbox.trim() : '';
  if (named !== '') return named;
  const parts = String(state.openMessageKey ?? '').split(':');
  return parts.length === 3 && parts[1] !== '' ? parts[1] : mailboxOf('', state.selectedMailbox);
}
