// The rows of the narrow list and the narrow reply, from the headers and
// messages the desktop layout loads.
import { rowBackgroundOf, rowKind } from '../features/mail/mailbox/rowLooks.js';

// The lower-case From text and subject of a header, once per header record
// (records are replaced, never changed in place).
const lowered = new WeakMap();
function loweredOf(header) {
  let texts = lowered.get(header);
  if (texts === undefined) {
    texts = [String(header.from ?? '').toLowerCase(), String(header.subject ?? '').toLowerCase()];
    lowered.set(header, texts);
  }
  return texts;
}

// A header stays when its From text or subject, lower-cased, holds the
// lower-cased search text; an empty search keeps every header (and the
// same array).
export function searchHeaders(headers, search) {
  if (search === '') return headers;
  const needle = search.toLowerCase();
  return headers.filter((header) => {
    if (header === null || typeof header !== 'object') return false;
    const [from, subject] = loweredOf(header);
    return from.includes(needle) || subject.includes(needle);
  });
}

// The row's background: the shown message, a seen one, an unseen one
// (fixed light colours, or the theme's where its text does not read on them).
export function rowBackground(header, shownUid, theme) {
  const shown = shownUid !== undefined && shownUid !== null && header.uid === shownUid;
  return rowBackgroundOf(theme, rowKind(shown, header.seen));
}

// The compose fields of the narrow reply: To is the message's From text,
// the subject gains "Re: " unless it already starts with "Re:", and every
// other field is empty (no quote, signature or threading headers).
export function narrowReplyFields(message) {
  const subject = String(message?.subject ?? '');
  return {
    composeTo: String(message?.from ?? ''),
    composeSubject: subject.startsWith('Re:') ? subject : `Re: ${subject}`,
    composeCc: '',
    composeBcc: '',
    composeReplyTo: '',
    composeHtml: '',
    composeInReplyTo: '',
    composeReferences: '',
    composeOpen: true,
  };
}
