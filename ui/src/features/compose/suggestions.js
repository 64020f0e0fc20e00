// Address suggestions from the address book while an address field is
// typed, and what choosing one makes of the field.
import { getContactDisplayName } from '../../shared/addresses.js';
import { splitAddressList } from './addressList.js';

export const MAX_SUGGESTIONS = 6;

// Every contact as {name, email}, in the address book's order; contacts
// without an e-mail are offered by name.
export const contactSuggestionList = (contacts) =>
  (Array.isArray(contacts) ? contacts : []).map((contact) => ({
    name: getContactDisplayName(contact),
    email: typeof contact?.email === 'string' ? contact.email : '',
  }));

// The token being typed: the text after the last comma, trimmed, lower case.
export const suggestionToken = (text) => String(text ?? '').split(',').at(-1).trim().toLowerCase();

export function contactSuggestions(list, text) {
  if (!Array.isArray(list) || list.length === 0) return [];
  const token = suggestionToken(text);
  if (token === '') return [];
  const found = [];
  for (const item of list) {
    if (item.name.toLowerCase().includes(token) || item.email.toLowerCase().includes(token)) {
      found.push(item);
      if (found.length === MAX_SUGGESTIONS) break;
    }
  }
  return found;
}

// The field after choosing `item`: the pieces typed so far, the token
// replaced by "{name} <{email}>"; `trailing` is appended (the narrow window
// adds ", ").
export function applySuggestion(text, item, trailing = '') {
  const pieces = splitAddressList(text);
  pieces.pop();
  pieces.push(`${item.name} <${item.email}>`);
  return pieces.join(', ') + trailing;
}
