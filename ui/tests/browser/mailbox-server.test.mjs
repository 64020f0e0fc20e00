// The mailbox view in the built page against the real back end and the
// test Dovecot (the mailbox-view user): its mailboxes, the fetched headers
// and their badges, a delivery shown through IDLE, flags and a move read
// back from the server, the folder rename rules of the back end, and the
// folders of a rule and a contact: listed, marked read alone, and a
// blocked contact's next mail filed as blocked.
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

// Keeps every text the status line shows, in order, from the page's first
// script on: a status the page replaces at once (the first fetch's answer,
// followed by the mailbox list's "Loading mailboxes...") may be gone before
// a poll of the line sees it on a loaded machine.
const recordStatuses = (page) =>
  page.addInitScript(() => {
    window.__statuses = [];
    new MutationObserver(() => {
      const text = document.querySelector('[role="status"]')?.textContent;
      if (text !== undefined && window.__statuses.at(-1) !== text) window.__statuses.push(text);
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
const shown = (page, text) =>
  page.waitForFunction((wanted) => window.__statuses.some((seen) => seen.includes(wanted)), `Status: ${text}`);

test('the account at the test Dovecot: mailboxes, headers, IDLE, flags, a move and folder renames', { skip: skipWithoutMailServers() }, async () => {
  resetMail();
  createMailbox('Archive');
  createMailbox('Trash');
  for (const n of [1, 2, 3]) deliver('INBOX', { subject: `Seeded ${n}`, from: `Person ${n} <p${n}@example.org>` });
  let accountId;
  // The mailbox list waits until the first fetch has shown its answer.
  const rules = { imapListMailboxes: { hold: true } };
  await withPage({ rules, prepare: async (s) => (accountId = await storeMailAccount(s)) }, async (server, page) => {
    await recordStatuses(page);
    await openPage(server, page, { settled: false });
    await shown(page, 'Loaded 3 headers');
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

test('a fresh account without Trash or Spam: the toolbar moves create them and the Server list learns them', { skip: skipWithoutMailServers() }, async () => {
  const user = 'fresh-list@example.test';
  resetMail(user);
  for (const n of [1, 2]) deliver('INBOX', { subject: `Fresh ${n}` }, user);
  await withPage({ prepare: (s) => storeMailAccount(s, 'Fresh', user) }, async (server, page) => {
    await openPage(server, page);
    await row(page, 'Fresh 2').waitFor();
    await settled(page);
    for (const [subject, button, target] of [['Fresh 1', 'Trash', 'Trash'], ['Fresh 2', 'Spam', 'Spam']]) {
      await row(page, subject).getByRole('checkbox').check();
      await page.getByRole('toolbar').getByRole('button', { name: button, exact: true }).click();
      await status(page, `Moved 1 message(s) to ${target}`);
      assert.equal(await row(page, subject).count(), 0);
      assert.deepEqual(Object.values(serverMessages(target, user)).map((m) => m.subject), [subject]);
    }
    await page.getByRole('button', { name: 'Server' }).click();
    assert.deepEqual(await page.getByTestId('server-mailboxes').getByRole('button').allInnerTexts(), ['INBOX', 'Trash', 'Spam']);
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

// A rule and a contact file mail into folders that have no folder row.
const receiptsRule = {
  id: '', name: 'Receipts', description: '', folder: 'Receipts', keywords: '["receipt"]',
  match_from: false, match_subject: true, match_body: false, require_trusted_vendor: false,
  ai_enabled: false, ai_prompt: '', priority: 60, enabled: true, stop_on_match: false, auto_delete_days: 0,
};
const promoContact = { id: '', first_name: 'Ann', last_name: '', business_name: '', email: 'ann@promo.example', phone: '', folder: 'Promotions' };

test('folders without a row are listed; mark all read in one leaves the others unread; a blocked contact is blocked', { skip: skipWithoutMailServers() }, async () => {
  resetMail();
  createMailbox('Spam');
  deliver('INBOX', { subject: 'Your receipt 1001', from: 'Shop <orders@shop.example>' });
  deliver('INBOX', { subject: 'Your receipt 1002', from: 'Shop <orders@shop.example>' });
  deliver('INBOX', { subject: 'Weekly deals', from: 'Ann <ann@promo.example>', body: 'Deals', id: 'deals-1' });
  deliver('INBOX', { subject: 'Hello there', from: 'Pat <pat@example.org>' });
  let accountId;
  const prepare = async (s) => {
    accountId = await storeMailAccount(s);
    assert.equal((await s.call('sortingRulesUpsert', { rule: receiptsRule })).value.ok, true);
    assert.equal((await s.call('contactsUpsert', { contact: promoContact })).value.ok, true);
  };
  await withPage({ prepare }, async (server, page) => {
    await openPage(server, page);
    await row(page, 'Hello there').waitFor();
    const listed = (await server.call('virtualFolderList', { accountId })).value.map((f) => f.name);
    assert.equal(listed.includes('Receipts') || listed.includes('Promotions'), false);

    // The rule's folder and the contact's folder are in the panel, with
    // their unread counts, and each lists its mail.
    const folders = page.getByTestId('folder-pane');
    const receipts = folders.getByRole('button', { name: /^Receipts/ });
    assert.equal(await receipts.getByTitle('Unread emails').innerText(), '2');
    await folders.getByRole('button', { name: /^Promotions/ }).waitFor();
    await receipts.click();
    await row(page, 'Your receipt 1002').waitFor();
    assert.deepEqual(await rows(page).count(), 2);

    // Mark all as read there marks the folder's two messages on the server
    // and nothing else of the mailbox.
    await settled(page);
    await row(page, 'Your receipt 1001').getByRole('checkbox').check();
    await page.getByRole('toolbar').getByLabel('More').selectOption('mark_all_read');
    await page.waitForFunction(() => window.__standIn.log.some((c) => c.name === 'imapSetFlags'));
    await settled(page);
    const flags = Object.fromEntries(Object.values(serverMessages('INBOX')).map((m) => [m.subject, m.flags]));
    assert.deepEqual(flags, {
      'Your receipt 1001': ['\\Seen'],
      'Your receipt 1002': ['\\Seen'],
      'Weekly deals': [],
      'Hello there': [],
    });
    assert.equal(await page.evaluate(() => window.__standIn.log.some((c) => c.name === 'imapMarkAllRead')), false);

    // Ann is in the address book; once blocked, her next mail is filed in
    // "Blocked", not in her contact's folder.
    await folders.getByRole('button', { name: /^Promotions/ }).click();
    await row(page, 'Weekly deals').click();
    await page.getByTestId('message-header').getByText('Weekly deals').waitFor();
    await page.getByRole('combobox', { name: 'Email actions' }).selectOption('spam_unsubscribe');
    await page.getByRole('button', { name: 'Unsubscribe & Block', exact: true }).click();
    const result = page.getByRole('dialog');
    await result.getByText(/Blocked domain: promo\.example/).waitFor();
    await result.getByRole('button', { name: 'Close', exact: true }).click();
    await settled(page);
    await folders.getByRole('button', { name: /^Blocked/ }).click();
    // Dated now: blocked mail is deleted ten days after its date.
    deliver('INBOX', { subject: 'More deals', from: 'Ann <ann@promo.example>', id: 'deals-2', date: new Date().toUTCString() });
    await row(page, 'More deals').waitFor({ timeout: 10000 });
    // Her contact's folder holds nothing now (the first went to Spam).
    assert.equal(await folders.getByRole('button', { name: /^Promotions/ }).count(), 0);
  });
});
