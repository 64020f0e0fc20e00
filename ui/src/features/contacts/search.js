// The address book's search over the loaded contacts.
const SEARCHED_FIELDS = ['business_name', 'first_name', 'last_name', 'email', 'phone', 'folder'];

// Contacts are replaced as a whole when a list arrives, so each one's
// searched text is worked out once.
const haystacks = new WeakMap();

function haystack(contact) {
  if (contact === null || typeof contact !== 'object') return '';
  let text = haystacks.get(contact);
  if (text === undefined) {
    text = SEARCHED_FIELDS.map((field) => (typeof contact[field] === 'string' ? contact[field] : '')).join(' ').toLowerCase();
    haystacks.set(contact, text);
  }
  return text;
}

export function filterContacts(contacts, search) {
  const list = Array.isArray(contacts) ? contacts : [];
  const needle = String(search ?? '').trim().toLowerCase();
  if (needle === '') return list;
  return list.filter((contact) => haystack(contact).includes(needle));
}

// The first contact whose e-mail, trimmed and in lower case, is `email`'s.
export function findContactByEmail(contacts, email) {
  const wanted = String(email ?? '').trim().toLowerCase();
  if (wanted === '') return null;
  const list = Array.isArray(contacts) ? contacts : [];
  return list.find((contact) => String(contact?.email ?? '').trim().toLowerCase() === wanted) ?? null;
}
