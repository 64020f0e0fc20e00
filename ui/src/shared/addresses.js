// Addresses and names as the page shows and compares them: how a contact
// is named in lists and suggestions, the address in a sender text and its
// domain.
const trimmed = (value) => (typeof value === 'string' ? value.trim() : '');

export function getContactDisplayName(contact) {
  const person = `${trimmed(contact?.first_name)} ${trimmed(contact?.last_name)}`.trim();
  return person || trimmed(contact?.business_name) || trimmed(contact?.email) || '(no name)';
}

const EMAIL = /[a-z0-9._%+-]+@[a-z0-9.-]+\.[a-z]{2,}/i;

// The address in a sender text: within the first "<...>" when there is one,
// the first e-mail-like part, else the (taken) text itself, trimmed.
export function extractEmailAddress(text) {
  let taken = text === undefined || text === null ? '' : String(text).trim();
  const open = taken.indexOf('<');
  if (open !== -1) {
    const close = taken.indexOf('>', open + 1);
    if (close !== -1) taken = taken.slice(open + 1, close).trim();
  }
  const match = EMAIL.exec(taken);
  return match ? match[0].trim() : taken;
}

// The text after the first "@" up to the next one; empty without an "@".
export function domainOfAddress(address) {
  const parts = String(address ?? '').split('@');
  return parts.length < 2 ? '' : parts[1];
}
