// Adding the open message's sender to the address book: a new contact with
// the sender's bare address and the selected virtual folder (none for the
// inbox), shown in the address book window. An existing contact with that
// address is not looked for.
import { extractEmailAddress } from '../../shared/addresses.js';
import { loadContacts } from './loadContacts.js';

export function addSenderToAddressBook(store) {
  const { openMessage, selectedFolder } = store.get();
  if (!openMessage) return undefined;
  store.set({
    activeContactId: '',
    contactForm: {
      id: '',
      first_name: '',
      last_name: '',
      business_name: '',
      email: extractEmailAddress(openMessage.from ?? ''),
      phone: '',
      folder: selectedFolder === 'INBOX' ? '' : selectedFolder,
    },
    addressBookOpen: true,
  });
  return loadContacts(store);
}
