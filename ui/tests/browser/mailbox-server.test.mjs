// The mailbox view in the built page against the real back end and the
// test Dovecot (the mailbox-view user): its mailboxes, the fetched headers
// and their badges, a delivery shown through IDLE, flags and a move read
// back from the server, and the folder rename rules of the back end.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  MAIL_USER,
  createMailbox,
  deliver,
  resetMail,
  serverMessages,
  skipWithoutMailServers,
  storeMailAccount,
} from './mailboxSupport.mjs';
import { release } from './standInHost.mjs';
import { openPage, pauseClock, statusLine, useBrowser, withPage } from './support.mjs';

useBrowser();

const rows = (page) => page.getByTestId('list-pane').locator('tr[role="row"]');
const row = (page, subject) => rows(page).filter({ hasText: subject });
const status = (page, text) => statusLine(page).getByText(`Status: ${text}`, { exact: true }).waitFor();
const settled = (page) => page.waitForFunction(() => window.__standIn.unsettled() === 0);

test('the account at the test Dovecot: mailboxes, headers, IDLE, flags, a move and folder renames', { skip: skipWithoutMailServers() }, async () => {
  resetMail();
  createMailbox('Archive');
  createMailbox('Trash');
  for (const n of [1, 2, 3]) deliver('INBOX', { subject: `Seeded ${n}`, from: `Person ${n} <p${n}@example.org>` });
  let accountId;
  // The mailbox list waits until the first fetch has shown its answer.
  const rules = { imapListMailboxes: { hold: true } };
  await withPage({ rules, prepare: async (s) => (accountId = await storeMailAccount(s)) }, async (server, page) => {
    await openPage(server, page, { settled: false });
    await status(page, 'Loaded 3 headers');
    await row(page, 'Seeded 1').waitFor();
    await release(page, 'imapListMailboxes');
    const unsorted = page.getByTestId('folder-pane').getByRole('button', { name: /Unsorted/ });
    assert.equal(await unsorted.getByTitle('Unread emails').innerText(), '3');

    // "Server" lists the account's mailboxes.
    await page.getByRole('button', { name: 'Server' }).click();
    const mailboxes = page.getByTestId('server-mailboxes');
    await mailboxes.getByRole('button', { name: 'Archive' }).waitFor();
    assert.deepEqual(await mailboxes.getByRole('button').allInnerTexts(), ['Archive', 'INBOX', 'Trash']);

    // A delivery reaches the list through the inbox watcher.
    await settled(page);
    deliver('INBOX', { subject: 'Delivered 4', from: 'Late <late@example.org>' });
    await row(page, 'Delivered 4').waitFor({ timeout: 10000 });
    await settled(page);

    // A delivery while a message is open: its tick's wait ends with the
    // message still open, which fetches nothing; closing the message
    // fetches the headers and lists the new one.
    await row(page, 'Delivered 4').click();
    const header = page.getByTestId('message-header');
    await header.getByText('Delivered 4').waitFor();
    await settled(page);
    await pauseClock(page);
    await page.evaluate(() => {
      window.__ticks = 0;
      window.addEventListener('imap_idle', (event) => {
        if (event.detail?.type === 'tick') window.__ticks += 1;
      });
    });
    const fetches = () => page.evaluate(() => window.__standIn.log.filter((c) => c.name === 'imapFetchHeaders').length);
    const fetched = await fetches();
    deliver('INBOX', { subject: 'Delivered while open', from: 'Late <late@example.org>' });
    await page.waitForFunction(() => window.__ticks > 0, undefined, { timeout: 10000 });
    await page.clock.runFor(3000);
    assert.equal(await fetches(), fetched);
    assert.equal(await row(page, 'Delivered while open').count(), 0);
    await header.getByRole('button', { name: 'Close' }).click();
    await page.clock.runFor(10);
    await row(page, 'Delivered while open').waitFor({ timeout: 5000 });
    await settled(page);

    // Check-new shows the back end's answer.
    await pauseClock(page);
    await page.getByRole('button', { name: 'Check for new emails' }).click();
    await status(page, 'No new messages on server. Loaded 5 cached headers.');
    deliver('INBOX', { subject: 'Delivered 6' });
    await page.getByRole('button', { name: 'Check for new emails' }).click();
    await status(page, 'Loaded 6 headers');
    await settled(page);

    // Flags read back from the server.
    const uidOf = (subject) => Number(Object.entries(serverMessages('INBOX')).find(([, m]) => m.subject === subject)[0]);
    await row(page, 'Seeded 2').getByRole('checkbox').check();
    const more = page.getByRole('toolbar').getByLabel('More');
    await more.selectOption('mark_read');
    await page.waitForFunction(() => window.__standIn.log.some((c) => c.name === 'imapSetFlags'));
    await settled(page);
    assert.deepEqual(serverMessages('INBOX')[uidOf('Seeded 2')].flags, ['\\Seen']);
    await more.selectOption('flag');
    await page.waitForFunction(() => window.__standIn.log.filter((c) => c.name === 'imapSetFlags').length === 2);
    await settled(page);
    assert.deepEqual(serverMessages('INBOX')[uidOf('Seeded 2')].flags.sort(), ['\\Flagged', '\\Seen']);
    await row(page, 'Seeded 2').getByText('🚩').waitFor();

    // A move read back from the server.
    await page.getByRole('toolbar').getByRole('button', { name: 'Archive' }).click();
    await status(page, 'Moved 1 message(s) to Archive');
    assert.equal(await row(page, 'Seeded 2').count(), 0);
    assert.deepEqual(Object.values(serverMessages('Archive')).map((m) => m.subject), ['Seeded 2']);
    assert.equal(Object.values(serverMessages('INBOX')).some((m) => m.subject === 'Seeded 2'), false);

    // Renames: another account's folder name is accepted, a built-in one
    // is refused.
    const other = await server.call('virtualFolderCreate', { name: 'Shared', scope: 'account', accountId: 'another-account', color: '', icon: '', autoDeleteDays: 0 });
    assert.equal(other.value.ok, true);
    await page.getByRole('button', { name: 'Create and Edit Custom Virtual Folders' }).click();
    const manager = page.getByRole('dialog', { name: 'Create and Edit Custom Virtual Folders' });
    await manager.getByPlaceholder('New folder name...').fill('Travel');
    await page.keyboard.press('Enter');
    await status(page, 'Folder "Travel" created.');
    const rename = async (from, to) => {
      await manager.getByRole('button', { name: `Edit folder: ${from}` }).click();
      await manager.getByLabel('Edit folder', { exact: true }).fill(to);
      await manager.getByRole('button', { name: 'Save' }).click();
    };
    await rename('Travel', 'vendors');
    await status(page, 'A folder named "vendors" already exists.');
    await manager.getByRole('button', { name: 'Cancel' }).click();
    await rename('Travel', 'Shared');
    await status(page, 'Folder updated.');
    await manager.getByText('Shared', { exact: true }).waitFor();
    const listed = (await server.call('virtualFolderList', { accountId })).value.map((f) => f.name);
    assert.ok(listed.includes('Shared'));
    assert.equal(MAIL_USER, 'mailbox-view');
  });
});
