// How a contact is named in lists and suggestions.
const trimmed = (value) => (typeof value === 'string' ? value.trim() : '');

export function getContactDisplayName(contact) {
  const person = `${trimmed(contact?.first_name)} ${trimmed(contact?.last_name)}`.trim();
  return person || trimmed(contact?.business_name) || trimmed(contact?.email) || '(no name)';
}
