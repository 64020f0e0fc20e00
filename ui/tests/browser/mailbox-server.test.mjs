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
  message,
  multiappend,
  resetMail,
  serverMessages,
  skipWithoutMailServers,
  storeMailAccount,
} from './mailboxSupport.mjs';
import { release } from './standInHost.mjs';
import { openPage, pauseClock, statusLine, style, useBrowser, withPage } from './support.mjs';
import { messageFrame } from './viewerSupport.mjs';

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
    deliver('INBOX', { subject: 'Delivered 5', from: 'Late <late@example.org>' });
    await row(page, 'Delivered 5').waitFor({ timeout: 10000 });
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

test('new mail while a message is open is listed at once; the message, its frame and the list stay', { skip: skipWithoutMailServers() }, async () => {
  resetMail();
  const fillers = [];
  for (let n = 1; n <= 40; n += 1) fillers.push(message({ subject: `Filler ${n}` }));
  await multiappend('INBOX', [message({ subject: 'Open me', html: true, body: '<p class="body">Read <b>slowly</b></p>' }), ...fillers]);
  await withPage({ prepare: (s) => storeMailAccount(s) }, async (_server, page) => {
    await openPage(_server, page);
    await row(page, 'Filler 40').waitFor();
    const grid = page.getByRole('grid', { name: 'Messages' });
    assert.equal(await grid.getAttribute('aria-rowcount'), '41');

    // Scrolled down to the oldest message and opened it.
    const scroller = page.getByTestId('message-scroller');
    await scroller.hover();
    while (!(await row(page, 'Open me').isVisible())) await page.mouse.wheel(0, 400);
    await row(page, 'Open me').click();
    const header = page.getByTestId('message-header');
    await header.getByText('Open me').waitFor();
    const frame = await messageFrame(page);
    await frame.locator('.body').waitFor();
    await frame.evaluate(() => {
      window.__sameDocument = true;
    });
    await settled(page);
    const scrolled = await scroller.evaluate((element) => element.scrollTop);
    assert.ok(scrolled > 0);
    const openRowColour = await style(row(page, 'Open me'), 'backgroundColor');

    deliver('INBOX', { subject: 'Arrived while open', from: 'Late <late@example.org>' });
    await page.waitForFunction(() => document.querySelector('[role="grid"]')?.getAttribute('aria-rowcount') === '42', undefined, { timeout: 5000 });

    // The same message, in the same frame document, still open and marked
    // in the list, which has not jumped back to the top.
    await header.getByText('Open me').waitFor();
    const kept = await messageFrame(page);
    assert.equal(await kept.evaluate(() => window.__sameDocument === true), true);
    assert.equal(await kept.locator('.body').innerText(), 'Read slowly');
    assert.ok((await scroller.evaluate((element) => element.scrollTop)) >= scrolled);
    await row(page, 'Open me').waitFor();
    assert.equal(await style(row(page, 'Open me'), 'backgroundColor'), openRowColour);
    assert.notEqual(await style(row(page, 'Filler 9'), 'backgroundColor'), openRowColour);

    // The new header heads the list.
    await scroller.hover();
    while (!(await row(page, 'Arrived while open').isVisible())) await page.mouse.wheel(0, -400);
  });
});
