// Fields of the address book.
import { registerState } from '../../store/store.js';

export const emptyContactForm = () => ({
  id: '',
  first_name: '',
  last_name: '',
  business_name: '',
  email: '',
  phone: '',
  folder: '',
});

export function contactsDefaults() {
  return {
    addressBookOpen: false,
    contacts: [],
    contactSearch: '',
    activeContactId: '',
    contactForm: emptyContactForm(),
    showFolderDropdown: false,
    // A save or an import is running: its button is disabled meanwhile.
    contactSaving: false,
    contactImporting: false,
  };
}

// Not drawn.
export function contactsRefs() {
  return { folderInputRef: null };
}

registerState({ defaults: contactsDefaults, refs: contactsRefs });
