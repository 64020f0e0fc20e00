// The address book's handlers: the editor, save, delete, Email contact,
// export and import.
import { contactsDelete, contactsUpsert, failureText, isOk, messageOf } from '../../api/commands.js';
import { dialog, fs } from '../../bridge/index.js';
import { notifyLocalDataChanged } from '../../shared/localDataChanged.js';
import { contactsToCsv, CsvError, csvContactRows, isNamelessRow } from './csv.js';
import { loadContacts } from './loadContacts.js';
import { findContactByEmail } from './search.js';
import { emptyContactForm } from './state.js';
import { askConfirm } from '../../dialogs/PageDialogs.jsx';

export { findContactByEmail } from './search.js';
export { loadContacts } from './loadContacts.js';

const CSV_FILTERS = [{ name: 'CSV', extensions: ['csv'] }];
export const EXPORT_FILE_NAME = 'vantaro-address-book.csv';

const CONTACT_FIELDS = Object.keys(emptyContactForm());

export const openAddressBook = (store) => {
  store.set({ addressBookOpen: true });
  return loadContacts(store);
};

export const closeAddressBook = (store) => store.set({ addressBookOpen: false, showFolderDropdown: false });

export function onStartNewContact(store) {
  store.set({ activeContactId: '', contactForm: emptyContactForm() });
}

export function onSelectContact(store, contact) {
  const form = {};
  for (const field of CONTACT_FIELDS) form[field] = typeof contact?.[field] === 'string' ? contact[field] : '';
  store.set({ activeContactId: form.id, contactForm: form });
}

export async function onSaveContact(store) {
  const { contactForm, contactSaving } = store.get();
  if (contactSaving) return;
  if (isNamelessRow(contactForm)) {
    store.set({ statusText: 'Please enter at least an Email, a Business Name, or a First/Last Name.' });
    return;
  }
  store.set({ statusText: 'Saving contact...', contactSaving: true });
  let result;
  try {
    result = await contactsUpsert({ contact: contactForm });
  } catch (error) {
    store.set({ statusText: failureText('contactsUpsert failed(invoke): ', error), contactSaving: false });
    return;
  }
  store.set({ statusText: messageOf(result), contactSaving: false });
  if (!isOk(result)) return;
  // From now on the editor holds the stored contact: a further Save before
  // the window closes updates it rather than creating another.
  const savedId = typeof result?.contact?.id === 'string' ? result.contact.id : '';
  if (savedId !== '') {
    store.set((state) => ({ activeContactId: savedId, contactForm: { ...state.contactForm, id: savedId } }));
  }
  await loadContacts(store);
  // The save sorted the contact's cached mail into its folder.
  await store.actions.showResortedMail?.(store);
  notifyLocalDataChanged();
  // The next opening starts with a new, empty contact.
  onStartNewContact(store);
  closeAddressBook(store);
}

export async function onDeleteContact(store, confirm = askConfirm) {
  const id = store.get().activeContactId;
  if (id === '') {
    store.set({ statusText: 'No contact selected to delete.' });
    return;
  }
  if (!(await confirm({ title: 'dialogs.delete_contact' }))) return;
  store.set({ statusText: 'Deleting contact...' });
  let result;
  try {
    result = await contactsDelete({ id });
  } catch (error) {
    store.set({ statusText: failureText('contactsDelete failed(invoke): ', error) });
    return;
  }
  store.set({ statusText: messageOf(result) });
  if (!isOk(result)) return;
  await loadContacts(store);
  onStartNewContact(store);
  notifyLocalDataChanged();
}

export function onEmailContact(store) {
  const { activeContactId, contacts } = store.get();
  if (activeContactId === '') {
    store.set({ statusText: 'No contact selected to email.' });
    return;
  }
  const contact = contacts.find((entry) => entry?.id === activeContactId);
  if (!contact) {
    store.set({ statusText: 'Selected contact not found.' });
    return;
  }
  const email = typeof contact.email === 'string' ? contact.email : '';
  if (email === '') {
    store.set({ statusText: 'Selected contact has no email address.' });
    return;
  }
  closeAddressBook(store);
  store.actions.startMessageTo(store, email);
}

export async function onExportContacts(store) {
  const { contacts } = store.get();
  if (contacts.length === 0) {
    store.set({ statusText: 'No contacts to export.' });
    return;
  }
  try {
    const path = await dialog.save({ defaultPath: EXPORT_FILE_NAME, filters: CSV_FILTERS });
    if (typeof path !== 'string' || path === '') {
      store.set({ statusText: 'Export canceled.' });
      return;
    }
    await fs.writeTextFile(path, contactsToCsv(contacts));
    store.set({ statusText: `Exported ${contacts.length} contacts` });
  } catch (error) {
    store.set({ statusText: failureText('Export failed: ', error) });
  }
}

const MAX_REPORTED_ROWS = 5;

function importSummary(count, notImported) {
  if (notImported.length === 0) return `Imported ${count} contacts`;
  const listed = notImported
    .slice(0, MAX_REPORTED_ROWS)
    .map(({ line, reason }) => `line ${line}: ${reason}`)
    .join('; ');
  return `Imported ${count} contacts; ${notImported.length} rows not imported (${listed})`;
}

// Reads the chosen file and sends its rows one at a time, each after the
// previous answer. Rows are matched to existing contacts by e-mail against
// the list as it was when the import began.
async function importRows(store) {
  const path = await dialog.open({ multiple: false, filters: CSV_FILTERS });
  if (typeof path !== 'string' || path === '') {
    store.set({ statusText: 'Import canceled.' });
    return;
  }
  const text = await fs.readTextFile(path);
  const rows = csvContactRows(text);
  if (rows === null) {
    store.set({ statusText: 'Import failed: CSV has no contact rows.' });
    return;
  }
  const known = store.get().contacts;
  const notImported = [];
  let count = 0;
  for (const [index, { line, values }] of rows.entries()) {
    if (isNamelessRow(values)) {
      notImported.push({ line, reason: 'no e-mail, business name or name' });
      continue;
    }
    store.set({ statusText: `Importing contacts (${index + 1} of ${rows.length})...` });
    const contact = { id: findContactByEmail(known, values.email)?.id ?? '', ...values };
    let result;
    try {
      result = await contactsUpsert({ contact });
    } catch (error) {
      store.set({ statusText: `Import failed: ${String(error)} (line ${line}; ${count} contacts imported before it)` });
      return;
    }
    if (isOk(result)) count += 1;
    else notImported.push({ line, reason: messageOf(result, 'not saved') });
  }
  await loadContacts(store);
  notifyLocalDataChanged();
  store.set({ statusText: importSummary(count, notImported) });
}

export async function onImportContacts(store) {
  if (store.get().contactImporting) return;
  store.set({ contactImporting: true });
  try {
    await importRows(store);
  } catch (error) {
    const text = error instanceof CsvError ? error.message : String(error);
    store.set({ statusText: `Import failed: ${text}` });
  } finally {
    store.set({ contactImporting: false });
  }
}
