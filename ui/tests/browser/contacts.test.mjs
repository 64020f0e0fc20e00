// The address book in Chromium with the stand-in host against the real
// back end: save, search, delete, Email contact, export and the re-import
// of the exported file through scripted dialogs and files, and a bad file.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { mountHarness, sharedServers, until, withNewPage } from './composeSupport.mjs';
import { release } from './standInHost.mjs';
import { openPage, useBrowser, answerPageDialog } from './support.mjs';

const browser = useBrowser();
const servers = sharedServers();

const book = (page) => page.getByTestId('address-book-backdrop');
const bookStatus = (page) => book(page).getByText(/^Status: /);
const field = (page, label) => book(page).getByLabel(label, { exact: true });
const listed = async (server) => (await server.call('contactsList', {})).value.contacts;
const operations = (page) =>
  page.evaluate(() => window.__standIn.log.filter((call) => call.kind === 'operation' && !call.name.startsWith('event.')).map((c) => [c.name, c.args]));

async function openBook(page) {
  await page.getByTitle('Address Book', { exact: true }).click();
  await bookStatus(page).filter({ hasText: /Loaded \d+ contacts/ }).waitFor();
}

const AWKWARD = [
  { id: '', business_name: 'Quote "Co", Ltd', first_name: 'Ann', last_name: 'Lee', email: 'ann@example.test', phone: '=1+2', folder: 'Work' },
  { id: '', business_name: '', first_name: ' Bo', last_name: 'Two\nLines', email: 'bo@example.test', phone: '', folder: '' },
];

describe('address book', () => {
  test('save, search, delete and Email contact', async () => {
    await withNewPage(browser, {}, async (page) => {
      const server = servers.page;
      await openPage(server, page);
      await openBook(page);
      await book(page).getByRole('button', { name: 'Save Contact' }).click();
      assert.equal(await bookStatus(page).textContent(), 'Status: Please enter at least an Email, a Business Name, or a First/Last Name.');
      await field(page, 'First Name').fill('Cleo');
      await field(page, 'Last Name').fill('Park');
      await field(page, 'Email').fill('cp@example.test');
      await book(page).getByRole('button', { name: 'Save Contact' }).click();
      await book(page).waitFor({ state: 'detached' });
      assert.deepEqual((await listed(server)).map((c) => [c.first_name, c.email]), [['Cleo', 'cp@example.test']]);

      await openBook(page);
      await book(page).getByLabel('Search contacts...').fill('cleo park');
      const rows = book(page).getByRole('list').getByRole('button');
      assert.deepEqual(await rows.allInnerTexts(), ['Cleo Park\ncp@example.test']);
      await book(page).getByLabel('Search contacts...').fill('park cleo');
      await book(page).getByText('No contacts found.').waitFor();
      await book(page).getByLabel('Search contacts...').fill('');
      await rows.first().click();
      assert.equal(await book(page).getByRole('heading').textContent(), 'Edit Contact');
      await book(page).getByRole('button', { name: 'Email contact' }).click();
      await book(page).waitFor({ state: 'detached' });
      assert.equal(await page.getByLabel('To:', { exact: true }).inputValue(), 'cp@example.test');
      await page.getByRole('button', { name: 'Cancel' }).click();

      await openBook(page);
      assert.equal(await field(page, 'Email').inputValue(), 'cp@example.test');
      await book(page).getByRole('button', { name: 'Delete contact' }).click();
      assert.equal((await answerPageDialog(page, 'Delete')).title, 'Delete this contact?');
      await bookStatus(page).filter({ hasText: 'Loaded 0 contacts' }).waitFor();
      assert.equal(await book(page).getByRole('heading').textContent(), 'New Contact');
      assert.deepEqual(await listed(server), []);
      // Escape closes the address book.
      await page.keyboard.press('Escape');
      await book(page).waitFor({ state: 'detached' });
    });
  });

  test('the Email field holds what was typed, spaces included, and saves it unchanged', async () => {
    await withNewPage(browser, {}, async (page) => {
      const server = servers.page;
      await openPage(server, page);
      await openBook(page);
      await field(page, 'First Name').fill('Cara');
      await field(page, 'Email').click();
      await page.keyboard.type(' cara@x.test ');
      assert.equal(await field(page, 'Email').inputValue(), ' cara@x.test ');
      await book(page).getByRole('button', { name: 'Save Contact' }).click();
      await book(page).waitFor({ state: 'detached' });
      const [saved] = await page.evaluate(() => window.__standIn.log.filter((c) => c.name === 'contactsUpsert').map((c) => c.args));
      assert.equal(saved.contact.email, ' cara@x.test ');
      const [stored] = await listed(server);
      assert.equal(stored.email, ' cara@x.test ');
      await server.call('contactsDelete', { id: stored.id });
    });
  });

  test('after a save the book opens on a new, empty contact; a Save of the saved or a reopened contact updates its row', async () => {
    await withNewPage(browser, {}, async (page) => {
      const server = servers.page;
      const mine = async () =>
        (await listed(server)).filter((c) => c.email.endsWith('@twice.test')).map((c) => [c.first_name, c.email, c.phone]).sort();
      await openPage(server, page);
      await openBook(page);
      await field(page, 'First Name').fill('Dana');
      await field(page, 'Email').fill('dana@twice.test');
      await book(page).getByRole('button', { name: 'Save Contact' }).click();
      await book(page).waitFor({ state: 'detached' });

      await openBook(page);
      assert.equal(await book(page).getByRole('heading').textContent(), 'New Contact');
      for (const label of ['First Name', 'Last Name', 'Business Name', 'Email', 'Phone', 'Folder']) {
        assert.equal(await field(page, label).inputValue(), '', label);
      }
      await book(page).getByRole('button', { name: 'Save Contact' }).click();
      assert.equal(await bookStatus(page).textContent(), 'Status: Please enter at least an Email, a Business Name, or a First/Last Name.');
      assert.deepEqual(await mine(), [['Dana', 'dana@twice.test', '']]);

      // A second Save while the list reloads after the first.
      await page.evaluate(() => window.__standIn.script('contactsList', { hold: true }));
      await field(page, 'First Name').fill('Eli');
      await field(page, 'Email').fill('eli@twice.test');
      await book(page).getByRole('button', { name: 'Save Contact' }).click();
      await page.waitForFunction(() => window.__standIn.held().includes('contactsList'));
      await field(page, 'Phone').fill('42');
      await book(page).getByRole('button', { name: 'Save Contact' }).click();
      await page.waitForFunction(() => window.__standIn.held().filter((name) => name === 'contactsList').length === 2);
      await release(page, 'contactsList');
      await book(page).waitFor({ state: 'detached' });
      assert.deepEqual(await mine(), [['Dana', 'dana@twice.test', ''], ['Eli', 'eli@twice.test', '42']]);

      // A contact reopened from the list and saved again keeps its one row.
      await openBook(page);
      await book(page).getByLabel('Search contacts...').fill('dana@twice');
      await book(page).getByRole('list').getByRole('button', { name: /Dana/ }).click();
      await field(page, 'Phone').fill('7');
      await book(page).getByRole('button', { name: 'Save Contact' }).click();
      await book(page).waitFor({ state: 'detached' });
      assert.deepEqual(await mine(), [['Dana', 'dana@twice.test', '7'], ['Eli', 'eli@twice.test', '42']]);
      for (const contact of await listed(server)) {
        if (contact.email.endsWith('@twice.test')) await server.call('contactsDelete', { id: contact.id });
      }
    });
  });

  test('export writes the list to the chosen path; importing that file updates the same contacts', async () => {
    const server = servers.page;
    for (const contact of AWKWARD) await server.call('contactsUpsert', { contact });
    const path = '/chosen/vantaro-address-book.csv';
    let written;
    await withNewPage(browser, { rules: { 'dialog.save': { value: path }, 'fs.writeTextFile': { value: null } } }, async (page) => {
      await openPage(server, page);
      await openBook(page);
      await book(page).getByRole('button', { name: 'Export contacts' }).click();
      await bookStatus(page).filter({ hasText: 'Exported 2 contacts' }).waitFor();
      const ops = await operations(page);
      assert.deepEqual(ops[0], ['dialog.save', { defaultPath: 'vantaro-address-book.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] }]);
      assert.equal(ops[1][0], 'fs.writeTextFile');
      assert.equal(ops[1][1].path, path);
      written = ops[1][1].contents;
    });
    assert.equal(
      written,
      'business_name,first_name,last_name,email,phone,folder\n' +
        '"Quote ""Co"", Ltd","Ann","Lee","ann@example.test","=1+2","Work"\n' +
        '""," Bo","Two\nLines","bo@example.test","",""',
    );
    const before = await listed(server);
    await withNewPage(browser, { rules: { 'dialog.open': { value: path }, 'fs.readTextFile': { value: written } } }, async (page) => {
      await openPage(server, page);
      await openBook(page);
      await book(page).getByRole('button', { name: 'Import contacts' }).click();
      await bookStatus(page).filter({ hasText: 'Imported 2 contacts' }).waitFor();
      const log = await page.evaluate(() => window.__standIn.log.map((call) => [call.name, call.args]));
      const tail = log.slice(log.findIndex(([name]) => name === 'dialog.open'));
      assert.deepEqual(tail.map(([name]) => name), ['dialog.open', 'fs.readTextFile', 'contactsUpsert', 'contactsUpsert', 'contactsList']);
      assert.deepEqual(tail[1][1], { path });
      assert.deepEqual(tail.slice(2, 4).map(([, args]) => args.contact.id), before.map((c) => c.id));
    });
    const after = await listed(server);
    assert.deepEqual(after, before);
  });

  test('a bad file is reported and nothing is sent', async () => {
    const server = servers.page;
    const cases = [
      ['email,first_name\n"x@example.test,Unclosed\n', 'Status: Import failed: line 2: a quoted value is not closed'],
      ['email\n\n  \n', 'Status: Import failed: CSV has no contact rows.'],
    ];
    for (const [text, status] of cases) {
      await withNewPage(browser, { rules: { 'dialog.open': { value: '/chosen/bad.csv' }, 'fs.readTextFile': { value: text } } }, async (page) => {
        await openPage(server, page);
        await openBook(page);
        await book(page).getByRole('button', { name: 'Import contacts' }).click();
        await bookStatus(page).filter({ hasText: 'Import failed' }).waitFor();
        assert.equal(await bookStatus(page).textContent(), status);
        const names = await page.evaluate(() => window.__standIn.log.map((call) => call.name));
        assert.equal(names.includes('contactsUpsert'), false);
      });
    }
  });

  test('the folder chooser lists every folder; a press outside or Escape closes it, a choice fills the field', async () => {
    const server = servers.page;
    await withNewPage(browser, {}, async (page) => {
      await openPage(server, page);
      await openBook(page);
      const chooser = page.locator('#folder-dropdown');
      await field(page, 'Folder').focus();
      await chooser.waitFor();
      const names = await chooser.getByRole('option').allInnerTexts();
      assert.ok(names.length > 0);
      await field(page, 'Folder').fill('zzz');
      assert.deepEqual(await chooser.getByRole('option').allInnerTexts(), names);
      await page.keyboard.press('Escape');
      await chooser.waitFor({ state: 'detached' });
      assert.equal(await book(page).count(), 1);
      const reopen = async () => {
        await book(page).getByLabel('Search contacts...').click();
        await field(page, 'Folder').click();
        await chooser.waitFor();
      };
      await reopen();
      await chooser.getByRole('option', { name: names[0], exact: true }).click();
      assert.equal(await field(page, 'Folder').inputValue(), names[0]);
      await chooser.waitFor({ state: 'detached' });
      await reopen();
      await book(page).getByRole('heading').click();
      await chooser.waitFor({ state: 'detached' });
      await page.keyboard.press('Escape');
      await book(page).waitFor({ state: 'detached' });
    });
  });
});

describe('add sender', () => {
  test('fills a new contact with the bare sender address and the selected folder, none for the inbox', async () => {
    for (const [selectedFolder, folder] of [['Work', 'Work'], ['INBOX', '']]) {
      await withNewPage(browser, {}, async (page) => {
        const openMessage = { from: '"Ann Lee" <Ann@Example.test>', subject: 's' };
        await mountHarness(servers.harness, page, { state: { openMessage, selectedFolder, activeContactId: 'old' } });
        await page.getByRole('button', { name: 'Add sender' }).click();
        await bookStatus(page).filter({ hasText: /Loaded \d+ contacts/ }).waitFor();
        assert.equal(await field(page, 'Email').inputValue(), 'Ann@Example.test');
        assert.equal(await field(page, 'Folder').inputValue(), folder);
        assert.equal(await field(page, 'First Name').inputValue(), '');
        assert.equal(await book(page).getByRole('heading').textContent(), 'New Contact');
      });
    }
  });
});
