import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../test/store.js';
import { installBridge } from '../../bridge/index.js';
import { createMockBridge, heldAnswer } from '../../bridge/mock.js';
import { LOCAL_DATA_CHANGED } from '../../shared/localDataChanged.js';
import { onDeleteContact, onEmailContact, onExportContacts, onImportContacts, onSaveContact } from './handlers.js';
import { emptyContactForm } from './state.js';

const known = { id: 'k1', business_name: '', first_name: 'Ann', last_name: '', email: 'ann@x.test', phone: '', folder: '' };

let changes;
const onChange = () => {
  changes += 1;
};
beforeEach(() => {
  changes = 0;
  window.addEventListener(LOCAL_DATA_CHANGED, onChange);
});
afterEach(() => window.removeEventListener(LOCAL_DATA_CHANGED, onChange));

function setup(handlers, state = {}) {
  const bridge = createMockBridge({
    contactsList: () => ({ ok: true, message: 'Loaded 1 contacts', contacts: [known] }),
    ...handlers,
  });
  installBridge(bridge);
  const store = createAppStore({ contacts: [known], addressBookOpen: true, ...state });
  return { bridge, store, calls: () => bridge.calls.map((call) => [call.name, call.args]) };
}

const fileOf = (text) => ({ 'dialog.open': () => '/chosen/contacts.csv', 'fs.readTextFile': () => text });

describe('import', () => {
  it('sends rows one at a time, matches by e-mail, reports skipped and refused rows', async () => {
    const csv =
      '\uFEFFfirst_name,email,phone\r\n' +
      'Ann B, ANN@x.test ,1\r\n' +
      ',,555\r\n' +
      'Bad,bad@x.test,\r\n' +
      '"New\nLine",new@x.test,\r\n';
    const { store, calls } = setup({
      ...fileOf(csv),
      contactsUpsert: ({ contact }) =>
        contact.email === 'bad@x.test' ? { ok: false, message: 'Contact save failed: disk full' } : { ok: true, message: 'Contact updated' },
    });
    await onImportContacts(store);
    const empty = { business_name: '', last_name: '', folder: '' };
    expect(calls()).toEqual([
      ['dialog.open', { multiple: false, filters: [{ name: 'CSV', extensions: ['csv'] }] }],
      ['fs.readTextFile', { path: '/chosen/contacts.csv' }],
      ['contactsUpsert', { contact: { id: 'k1', ...empty, first_name: 'Ann B', email: ' ANN@x.test ', phone: '1' } }],
      ['contactsUpsert', { contact: { id: '', ...empty, first_name: 'Bad', email: 'bad@x.test', phone: '' } }],
      ['contactsUpsert', { contact: { id: '', ...empty, first_name: 'New\nLine', email: 'new@x.test', phone: '' } }],
      ['contactsList', {}],
    ]);
    expect(store.get().statusText).toBe(
      'Imported 2 contacts; 2 rows not imported (line 3: no e-mail, business name or name; line 4: Contact save failed: disk full)',
    );
    expect(changes).toBe(1);
    expect(store.get().contactImporting).toBe(false);
  });

  it('lists five rows at most', async () => {
    const csv = `email,phone\n${Array.from({ length: 7 }, (_, i) => `,${i}`).join('\n')}`;
    const { store } = setup(fileOf(csv));
    await onImportContacts(store);
    expect(store.get().statusText).toBe(
      'Imported 0 contacts; 7 rows not imported (line 2: no e-mail, business name or name; line 3: no e-mail, business name or name; ' +
        'line 4: no e-mail, business name or name; line 5: no e-mail, business name or name; line 6: no e-mail, business name or name)',
    );
  });

  it.each([
    ['an unclosed quote, before anything is sent', fileOf('email\na@x\n"b@x\n'), 'Import failed: line 3: a quoted value is not closed', ['dialog.open', 'fs.readTextFile']],
    ['no rows', fileOf('email\n\n'), 'Import failed: CSV has no contact rows.', ['dialog.open', 'fs.readTextFile']],
    ['a cancelled dialog', { 'dialog.open': () => null }, 'Import canceled.', ['dialog.open']],
    ['a list of paths', { 'dialog.open': () => ['/a.csv', '/b.csv'] }, 'Import canceled.', ['dialog.open']],
    [
      'a file that is not UTF-8',
      {
        'dialog.open': () => '/x.csv',
        'fs.readTextFile': () => {
          throw 'failed to read /x.csv: the file is not UTF-8 text';
        },
      },
      'Import failed: failed to read /x.csv: the file is not UTF-8 text',
      ['dialog.open', 'fs.readTextFile'],
    ],
  ])('%s', async (_name, handlers, status, names) => {
    const { store, bridge } = setup(handlers);
    await onImportContacts(store);
    expect(store.get().statusText).toBe(status);
    expect(bridge.calls.map((call) => call.name)).toEqual(names);
    expect(changes).toBe(0);
  });

  it('a rejected upsert stops the import with its line and count, without reload or event', async () => {
    let n = 0;
    const { store, bridge } = setup({
      ...fileOf('email\na@x\nb@x\nc@x'),
      contactsUpsert: () => {
        n += 1;
        if (n === 2) throw 'invalid args `contact` for command `contactsUpsert`: boom';
        return { ok: true, message: 'Contact created' };
      },
    });
    await onImportContacts(store);
    expect(store.get().statusText).toBe('Import failed: invalid args `contact` for command `contactsUpsert`: boom (line 3; 1 contacts imported before it)');
    expect(bridge.calls.map((call) => call.name)).toEqual(['dialog.open', 'fs.readTextFile', 'contactsUpsert', 'contactsUpsert']);
    expect(changes).toBe(0);
  });

  it('shows its progress and ignores a second press while it runs', async () => {
    const held = heldAnswer();
    const { store, bridge } = setup({ ...fileOf('email\na@x\nb@x'), contactsUpsert: () => held.promise });
    const running = onImportContacts(store);
    await vi.waitFor(() => expect(store.get().statusText).toBe('Importing contacts (1 of 2)...'));
    await onImportContacts(store);
    expect(bridge.calls.filter((call) => call.name === 'dialog.open')).toHaveLength(1);
    held.resolve({ ok: true, message: 'Contact created' });
    await running;
    expect(store.get().statusText).toBe('Imported 2 contacts');
  });
});

describe('export', () => {
  it('writes the whole list to the chosen path', async () => {
    const { store, calls } = setup({ 'dialog.save': () => '/out/book.csv', 'fs.writeTextFile': () => null });
    await onExportContacts(store);
    expect(calls()).toEqual([
      ['dialog.save', { defaultPath: 'vantaro-address-book.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] }],
      ['fs.writeTextFile', { path: '/out/book.csv', contents: 'business_name,first_name,last_name,email,phone,folder\n"","Ann","","ann@x.test","",""' }],
    ]);
    expect(store.get().statusText).toBe('Exported 1 contacts');
  });

  it.each([
    ['no contacts', {}, { contacts: [] }, 'No contacts to export.'],
    ['a cancelled dialog', { 'dialog.save': () => null }, {}, 'Export canceled.'],
    [
      'a failed write',
      {
        'dialog.save': () => '/out/x.csv',
        'fs.writeTextFile': () => {
          throw 'failed to write /out/x.csv: Permission denied';
        },
      },
      {},
      'Export failed: failed to write /out/x.csv: Permission denied',
    ],
  ])('%s', async (_name, handlers, state, status) => {
    const { store } = setup(handlers, state);
    await onExportContacts(store);
    expect(store.get().statusText).toBe(status);
  });
});

describe('save, delete and Email contact', () => {
  it('save: reload, event, close; the status is the reload message; a second press waits', async () => {
    const held = heldAnswer();
    const form = { ...known, id: '', email: 'new@x' };
    const { store, calls } = setup({ contactsUpsert: () => held.promise }, { contactForm: form });
    const saving = onSaveContact(store);
    expect(store.get()).toMatchObject({ statusText: 'Saving contact...', contactSaving: true });
    await onSaveContact(store);
    held.resolve({ ok: true, message: 'Contact created', contact: { ...form, id: 'n1' } });
    await saving;
    expect(calls()).toEqual([['contactsUpsert', { contact: form }], ['contactsList', {}]]);
    expect(store.get()).toMatchObject({ statusText: 'Loaded 1 contacts', addressBookOpen: false, contactSaving: false });
    expect(changes).toBe(1);
    // The next opening shows a new, empty contact.
    expect(store.get()).toMatchObject({ activeContactId: '', contactForm: emptyContactForm() });
  });

  it('a save that re-sorts cached mail shows the folder and the moved mail at once, without asking the server', async () => {
    const form = { ...known, folder: 'Friends' };
    const mail = (folder) => [{ uid: 4, subject: 'Hi', from: 'ann@x.test', date: 'D', seen: false, flagged: false, folder }];
    const folder = { id: 'f1', name: 'Friends', scope: 'account', accountId: 'a1', sortOrder: 0, color: '', icon: '', autoDeleteDays: 0 };
    const { store, calls } = setup(
      {
        contactsUpsert: () => ({ ok: true, message: 'Contact updated', contact: form }),
        virtualFolderList: () => [folder],
        imapLoadCachedHeaders: () => ({ ok: true, message: 'Loaded 1 cached headers', mailbox: 'INBOX', headers: mail('Friends') }),
      },
      { contactForm: form, activeAccountId: 'a1', headersAccountId: 'a1', selectedMailbox: 'INBOX', loadedHeaders: mail('INBOX') },
    );
    await onSaveContact(store);
    expect(calls().map(([name]) => name).sort()).toEqual(['contactsList', 'contactsUpsert', 'imapLoadCachedHeaders', 'virtualFolderList']);
    expect(store.get().loadedHeaders).toEqual(mail('Friends'));
    expect(store.get().folderRecords.map((record) => record.name)).toEqual(['Friends']);
  });

  it('a Save while the list reloads after a save updates the saved contact by its id', async () => {
    const list = heldAnswer();
    const form = { ...known, id: '', email: 'new@x' };
    const { store, calls } = setup(
      { contactsUpsert: ({ contact }) => ({ ok: true, message: 'x', contact: { ...contact, id: contact.id || 'n1' } }), contactsList: () => list.promise },
      { contactForm: form },
    );
    const first = onSaveContact(store);
    await vi.waitFor(() => expect(calls().map(([name]) => name)).toEqual(['contactsUpsert', 'contactsList']));
    const again = onSaveContact(store);
    list.resolve({ ok: true, message: 'Loaded 1 contacts', contacts: [] });
    await Promise.all([first, again]);
    expect(calls()[2]).toEqual(['contactsUpsert', { contact: { ...form, id: 'n1' } }]);
  });

  it.each([
    ['a phone alone', { phone: '1', folder: 'F' }, 'Please enter at least an Email, a Business Name, or a First/Last Name.', []],
    ['a rejected call', { email: 'x' }, 'contactsUpsert failed(invoke): nope', ['contactsUpsert']],
  ])('save with %s', async (_name, fields, status, names) => {
    const { store, bridge } = setup(
      {
        contactsUpsert: () => {
          throw 'nope';
        },
      },
      { contactForm: { id: '', first_name: '', last_name: '', business_name: '', email: '', phone: '', folder: '', ...fields } },
    );
    await onSaveContact(store);
    expect(store.get()).toMatchObject({ statusText: status, addressBookOpen: true });
    expect(bridge.calls.map((call) => call.name)).toEqual(names);
  });

  it('delete asks first; confirmed, it reloads, clears the editor and tells the sync loop', async () => {
    const { store, calls } = setup({ contactsDelete: () => ({ ok: true, message: 'Contact deleted' }) }, { activeContactId: 'k1', contactForm: known });
    await onDeleteContact(store, () => false);
    expect(calls()).toEqual([]);
    const asked = [];
    await onDeleteContact(store, (text) => asked.push(text) > 0);
    expect(asked).toEqual([{ title: 'dialogs.delete_contact' }]);
    expect(calls()).toEqual([['contactsDelete', { id: 'k1' }], ['contactsList', {}]]);
    expect(store.get()).toMatchObject({ activeContactId: '', contactForm: { id: '', email: '' }, addressBookOpen: true });
    expect(changes).toBe(1);
  });

  it.each([
    ['', [known], 'No contact selected to email.'],
    ['gone', [known], 'Selected contact not found.'],
    ['k2', [{ id: 'k2', email: '' }], 'Selected contact has no email address.'],
  ])('Email contact with %j selected', (id, contacts, status) => {
    const { store } = setup({}, { activeContactId: id, contacts });
    onEmailContact(store);
    expect(store.get()).toMatchObject({ statusText: status, addressBookOpen: true, composeOpen: false });
  });

  it('Email contact closes the address book and starts a message to the stored address', () => {
    const { store } = setup({}, { activeContactId: 'k1' });
    onEmailContact(store);
    expect(store.get()).toMatchObject({ addressBookOpen: false, composeOpen: true, composeTo: 'ann@x.test' });
  });
});
