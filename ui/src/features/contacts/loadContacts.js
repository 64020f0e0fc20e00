// Loads the address book's contacts, reporting progress in the status.
import { contactsList, loadListInto } from '../../api/commands.js';

export const loadContacts = (store) =>
  loadListInto(store, {
    call: contactsList,
    progress: 'Loading contacts...',
    lead: 'contactsList failed(invoke): ',
    resultKey: 'contacts',
    field: 'contacts',
  });
