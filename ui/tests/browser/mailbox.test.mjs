// The mailbox view in the built page with the stand-in host: the header
// pipeline's timers and stale answers, the inbox ticks, the rows and their
// badges, the folder manager and the toolbar's bulk operations. Answers the
// real back end cannot give (a held fetch, a count of re-classified mail, a
// failing move) are scripted; everything else goes to the driver.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { headerAnswer, openedMessage, scriptedMailRules } from './mailboxSupport.mjs';
import { release } from './standInHost.mjs';
import { openPage, pauseClock, statusLine, storeAccounts, style, useBrowser, withPage, answerPageDialog } from './support.mjs';
import { contrastRatio } from '../../src/theme/contrast.js';
import { darkThemeDefaults, lightThemeDefaults } from '../../src/theme/theme.js';

useBrowser();

const header = (uid, fields = {}) => ({
  uid,
  subject: `Subject ${uid}`,
  from: `Person ${uid} <p${uid}@example.org>`,
  date: 'Mon, 1 Jan 2024 10:00:00 +0000',
  seen: false,
  flagged: false,
  folder: 'INBOX',
  ...fields,
});
const HEADERS = [
  header(4, { folder: 'Vendors' }),
  header(3, { seen: true }),
  header(2, { flagged: true }),
  header(1, { folder: 'Vendors', seen: true }),
];
const MAILBOXES = ['Archive', 'INBOX', 'Trash'];
const OPENED = openedMessage({ uid: 4, subject: 'Subject 4', from: 'Person 4 <p4@example.org>' });

// The scripted answers of a mail account on no server.
const mailRules = (overrides = {}) => ({
  ...scriptedMailRules({ headers: HEADERS, mailboxes: MAILBOXES, opened: OPENED, cachedMessage: 'Loaded 4 cached headers' }),
  ...overrides,
});

const calls = (page, name) => page.evaluate((n) => window.__standIn.log.filter((c) => c.name === n).map((c) => c.args), name);
const countOf = async (page, name) => (await calls(page, name)).length;
const waitForCount = (page, name, count) =>
  page.waitForFunction(([n, c]) => window.__standIn.log.filter((call) => call.name === n).length >= c, [name, count]);
const accountIdOf = async (server, label) => (await server.call('accountList', {})).value.accounts.find((a) => a.label === label).id;
const emitTick = (page, accountId, type = 'tick') =>
  page.evaluate(([id, kind]) => window.__standIn.emit('imap_idle', { accountId: id, mailbox: 'INBOX', type: kind }), [accountId, type]);
// Settles the held calls of `name` and sets its next rule before any
// answer reaches the page, so the next call already meets that rule.
const releaseThen = (page, name, outcome, next) =>
  page.evaluate(([n, o, r]) => {
    window.__standIn.release(n, o);
    window.__standIn.script(n, r);
  }, [name, outcome, next]);
const rows = (page) => page.getByTestId('list-pane').locator('tr[role="row"]');
const selected = (page) => page.getByTestId('status-line').getByText(/^Selected: /);

// Opens the page on the account "Home", once its headers are listed.
async function openMail(server, page) {
  await openPage(server, page, { settled: false });
  await rows(page).first().waitFor();
  await page.waitForFunction(() => window.__standIn.unsettled() === 0);
  await pauseClock(page);
}

const prepareHome = (s) => storeAccounts(s, ['Home', 'me@home.test']);

describe('timers and stale answers', () => {
  test('changes within 100 ms fetch only the last mailbox; three ticks 500 ms apart one fetch 1200 ms after the last', async () => {
    await withPage({ rules: mailRules(), prepare: prepareHome }, async (server, page) => {
      await openMail(server, page);
      const accountId = await accountIdOf(server, 'Home');
      assert.deepEqual(await calls(page, 'imapIdleStart'), [{ accountId, mailbox: 'INBOX' }]);
      const before = await countOf(page, 'imapFetchHeaders');
      await page.getByRole('button', { name: 'Server' }).click();
      await page.getByTestId('server-mailboxes').getByRole('button', { name: 'Archive' }).click();
      await page.clock.runFor(60);
      await page.getByTestId('server-mailboxes').getByRole('button', { name: 'Trash' }).click();
      await page.clock.runFor(99);
      assert.equal(await countOf(page, 'imapFetchHeaders'), before);
      await page.clock.runFor(1);
      await waitForCount(page, 'imapFetchHeaders', before + 1);
      assert.deepEqual((await calls(page, 'imapFetchHeaders')).slice(before), [{ accountId, mailbox: 'Trash', limit: 20000 }]);
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);

      const fetched = await countOf(page, 'imapFetchHeaders');
      await emitTick(page, accountId);
      await page.clock.runFor(500);
      await emitTick(page, accountId, 'error');
      await emitTick(page, accountId);
      await page.clock.runFor(500);
      await emitTick(page, accountId);
      await page.clock.runFor(1199);
      assert.equal(await countOf(page, 'imapFetchHeaders'), fetched);
      await page.clock.runFor(1);
      await waitForCount(page, 'imapFetchHeaders', fetched + 1);
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);

      // With a message open a tick fetches as well, and the message stays.
      await rows(page).first().click();
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      await page.getByTestId('message-pane').getByText('Hello').waitFor();
      await emitTick(page, accountId);
      await page.clock.runFor(1199);
      assert.equal(await countOf(page, 'imapFetchHeaders'), fetched + 1);
      await page.clock.runFor(1);
      await waitForCount(page, 'imapFetchHeaders', fetched + 2);
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      await page.getByTestId('message-pane').getByText('Hello').waitFor();
    });
  });

  test('an account switch during a held fetch shows none of its answer', async () => {
    await withPage(
      { rules: mailRules({ imapFetchHeaders: { hold: true } }), prepare: (s) => storeAccounts(s, ['Home', 'me@home.test'], ['Work', 'me@work.test']) },
      async (server, page) => {
        await openPage(server, page, { settled: false });
        await page.waitForFunction(() => window.__standIn.held().includes('imapFetchHeaders'));
        await page.getByTitle('Account', { exact: true }).click();
        await page.locator('#account-menu-popover').getByRole('button', { name: /Work/ }).click();
        // The fetch for Work falls into the held one and is dropped.
        await page.clock.runFor(200);
        await releaseThen(page, 'imapFetchHeaders', { value: headerAnswer(HEADERS) }, { value: headerAnswer([], 'INBOX', 'Loaded 0 headers') });
        const work = await accountIdOf(server, 'Work');
        // Once the stale answer is dropped, the list of Work is fetched.
        await page.waitForFunction((id) => window.__standIn.log.some((c) => c.name === 'imapFetchHeaders' && c.args.accountId === id), work);
        await statusLine(page).getByText('Status: Loaded 0 headers').waitFor();
        assert.equal(await page.getByText('Subject 4').count(), 0);
        await page.getByText('No messages loaded.').waitFor();
      },
    );
  });

  test('"Reclassified 3 inbox messages" fetches once more; the zero text fetches nothing', async () => {
    await withPage({ rules: mailRules({ reclassifyInboxCachedMessages: { hold: true } }), prepare: prepareHome }, async (server, page) => {
      await openPage(server, page, { settled: false });
      await page.waitForFunction(() => window.__standIn.held().includes('reclassifyInboxCachedMessages'));
      await pauseClock(page);
      const before = await countOf(page, 'imapFetchHeaders');
      // The re-run's own pass answers with the zero text.
      await releaseThen(
        page,
        'reclassifyInboxCachedMessages',
        { value: { ok: true, message: 'Reclassified 3 inbox messages' } },
        { value: { ok: true, message: 'Reclassified 0 inbox messages' } },
      );
      await waitForCount(page, 'imapFetchHeaders', before + 1);
      await waitForCount(page, 'reclassifyInboxCachedMessages', 2);
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      await page.clock.runFor(2000);
      assert.equal(await countOf(page, 'imapFetchHeaders'), before + 1);
    });
  });
});

describe('one page: rows, badges, folders and the toolbar', () => {
  test('rows, badges, select-all, the folder manager, dimmed controls, flags and the bulk operations', async () => {
    await withPage({ rules: mailRules(), prepare: prepareHome }, async (server, page) => {
      await openMail(server, page);
      const accountId = await accountIdOf(server, 'Home');

      // Rows and badges: the open row, seen and unseen rows.
      assert.deepEqual((await rows(page).allInnerTexts()).map((text) => text.match(/Subject \d/)[0]), ['Subject 3', 'Subject 2']);
      assert.equal(await style(rows(page).nth(0), 'backgroundColor'), 'rgb(249, 249, 249)');
      assert.equal(await style(rows(page).nth(1), 'backgroundColor'), 'rgb(255, 255, 240)');
      const folders = page.getByTestId('folder-pane').getByRole('navigation');
      assert.equal(await folders.getByRole('button', { name: 'Vendors' }).getByTitle('Unread emails').innerText(), '1');
      assert.equal(await folders.getByRole('button', { name: /Unsorted/ }).getByTitle('Unread emails').innerText(), '1');
      await folders.getByRole('button', { name: /Vendors/ }).click();
      assert.deepEqual(await rows(page).count(), 2);
      await folders.getByRole('button', { name: /Unsorted/ }).click();
      await rows(page).nth(1).click();
      assert.equal(await style(rows(page).nth(1), 'backgroundColor'), 'rgb(241, 245, 255)');

      // Nothing ticked: every control at 0.45 and inert.
      const toolbar = page.getByRole('toolbar');
      for (const control of await toolbar.locator('button, select').all()) {
        assert.equal(await style(control, 'opacity'), '0.45');
        assert.equal(await control.isDisabled(), true);
      }

      // Select-all over the rows shown; a tick, then a search that hides
      // it, then select-all: exactly the shown row stays ticked.
      await page.getByLabel('Select all').check();
      assert.equal(await selected(page).innerText(), 'Selected: 2');
      await page.getByLabel('Select all').uncheck();
      await rows(page).nth(1).getByRole('checkbox').check();
      await page.getByRole('searchbox').fill('subject 3');
      await page.getByLabel('Select all').click();
      assert.equal(await selected(page).innerText(), 'Selected: 1');
      await page.getByRole('searchbox').fill('');

      // "Mark as new" sends mark_unread for the ticked messages.
      await toolbar.getByLabel('More').selectOption('mark_new');
      await page.waitForFunction(() => window.__standIn.log.some((c) => c.name === 'imapSetFlags'));
      assert.deepEqual(await calls(page, 'imapSetFlags'), [{ accountId, mailbox: 'INBOX', uids: [3], action: 'mark_unread' }]);
      assert.equal(await toolbar.getByLabel('More').inputValue(), '');
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);

      // The folder manager: create with days, rename, delete.
      await page.getByRole('button', { name: 'Create and Edit Custom Virtual Folders' }).click();
      const manager = page.getByRole('dialog', { name: 'Create and Edit Custom Virtual Folders' });
      await manager.getByText('Home Folders').waitFor();
      await manager.getByPlaceholder('New folder name...').fill(' Travel ');
      await manager.getByLabel('Days until auto-delete (0 = never)').fill('5');
      await manager.getByRole('button', { name: 'Create' }).click();
      await manager.getByText('Auto-delete after 5 day(s)').waitFor();
      await statusLine(page).getByText('Status: Folder "Travel" created.').waitFor();
      const created = (await calls(page, 'virtualFolderCreate'))[0];
      assert.deepEqual(created, { name: 'Travel', scope: 'account', accountId, color: '', icon: '', autoDeleteDays: 5 });
      // The selected folder, renamed, stays selected under its new name;
      // deleted, it gives way to Unsorted.
      await manager.getByRole('button', { name: 'Close' }).click();
      const current = folders.locator('[aria-current="true"]');
      await folders.getByRole('button', { name: 'Travel' }).click();
      assert.equal(await current.innerText(), 'Travel');
      await page.getByRole('button', { name: 'Create and Edit Custom Virtual Folders' }).click();
      await manager.getByRole('button', { name: 'Edit folder: Travel' }).click();
      await manager.getByLabel('Edit folder', { exact: true }).fill('Trips');
      await page.keyboard.press('Enter');
      await statusLine(page).getByText('Status: Folder updated.').waitFor();
      await manager.getByText('Trips').waitFor();
      await folders.getByRole('button', { name: 'Trips' }).waitFor();
      assert.equal(await current.innerText(), 'Trips');
      await manager.getByRole('button', { name: 'Delete folder: Trips' }).click();
      assert.deepEqual(await answerPageDialog(page, 'Delete'), {
        kind: 'confirm',
        title: 'Delete folder "Trips"?',
        message: 'This action cannot be undone.',
      });
      await statusLine(page).getByText('Status: Folder "Trips" deleted.').waitFor();
      await manager.getByText('No folders yet. Create one below!').waitFor();
      assert.match(await current.innerText(), /^Unsorted/);
      await manager.getByRole('button', { name: 'Close' }).click();

      // Archive of two under the overlay.
      await page.evaluate(() => window.__standIn.script('imapMoveMessages', { hold: true }));
      await rows(page).nth(0).getByRole('checkbox').check();
      await rows(page).nth(1).getByRole('checkbox').check();
      await toolbar.getByRole('button', { name: 'Archive' }).click();
      await page.getByRole('dialog', { name: 'Archiving...' }).waitFor();
      assert.deepEqual(await calls(page, 'imapMoveMessages'), [{ accountId, mailbox: 'INBOX', uids: [3, 2], targetMailbox: 'Archive' }]);
      await release(page, 'imapMoveMessages', { value: { ok: true, message: 'Move completed', mailbox: 'INBOX', rows: [] } });
      await statusLine(page).getByText('Status: Moved 2 message(s) to Archive').waitFor();
      assert.equal(await selected(page).innerText(), 'Selected: 0');
      assert.equal(await page.getByRole('dialog', { name: 'Archiving...' }).count(), 0);
      assert.equal(await rows(page).count(), 0);
      assert.deepEqual((await calls(page, 'imapClearCache')).at(-1), { accountId, mailbox: 'Archive' });
    });
  });

  test('ticks in two mailboxes move in two calls and a failing group stops; three deletions with one failing', async () => {
    await withPage({ rules: mailRules(), prepare: prepareHome }, async (server, page) => {
      await openMail(server, page);
      const accountId = await accountIdOf(server, 'Home');
      await page.getByRole('button', { name: 'Server' }).click();
      const server_ = page.getByTestId('server-mailboxes');
      await server_.getByRole('button', { name: 'INBOX' }).click();
      await page.clock.runFor(100);
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      await rows(page).nth(0).getByRole('checkbox').check();
      await server_.getByRole('button', { name: 'Trash' }).click();
      await page.clock.runFor(100);
      await rows(page).first().waitFor();
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      await rows(page).nth(1).getByRole('checkbox').check();
      assert.equal(await selected(page).innerText(), 'Selected: 2');

      await page.evaluate(() => window.__standIn.script('imapMoveMessages', { hold: true }));
      const toolbar = page.getByRole('toolbar');
      await toolbar.getByRole('button', { name: 'Spam' }).click();
      await page.waitForFunction(() => window.__standIn.held().includes('imapMoveMessages'));
      await releaseThen(
        page,
        'imapMoveMessages',
        { value: { ok: true, message: 'Move completed', mailbox: 'INBOX', rows: [] } },
        { value: { ok: false, message: 'Move completed with errors', mailbox: 'Trash', rows: [] } },
      );
      await statusLine(page).getByText('Status: Move completed with errors').waitFor();
      assert.deepEqual(await calls(page, 'imapMoveMessages'), [
        { accountId, mailbox: 'INBOX', uids: [4], targetMailbox: 'Spam' },
        { accountId, mailbox: 'Trash', uids: [3], targetMailbox: 'Spam' },
      ]);
      assert.equal(await selected(page).innerText(), 'Selected: 2');
      assert.equal((await calls(page, 'imapClearCache')).length, 0);
      // Without a folder filter the Trash list shows every header.
      assert.equal(await rows(page).count(), 4);

      // In Trash the permanent button shows, titled "Delete permanently".
      await page.getByLabel('Select all').click();
      await page.getByLabel('Select all').click();
      for (const index of [0, 1, 2]) await rows(page).nth(index).getByRole('checkbox').check();
      const answers = [{ ok: true, message: 'Message deleted successfully' }, { ok: false, message: 'Failed to expunge: x' }, { ok: true, message: 'Message deleted successfully' }];
      await page.evaluate(() => window.__standIn.script('imapDeleteMessage', { hold: true }));
      await toolbar.getByTitle('Delete permanently').click();
      await page.getByRole('button', { name: 'Permanently Delete' }).click();
      for (const answer of answers) {
        await page.waitForFunction(() => window.__standIn.held().includes('imapDeleteMessage'));
        await releaseThen(page, 'imapDeleteMessage', { value: answer }, { hold: true });
      }
      await statusLine(page).getByText('Status: Deleted 2 message(s), 1 failed').waitFor();
      assert.deepEqual((await calls(page, 'imapDeleteMessage')).map((args) => [args.mailbox, args.uid]), [['Trash', 4], ['Trash', 3], ['Trash', 2]]);
      assert.equal(await rows(page).count(), 1);
      assert.equal(await selected(page).innerText(), 'Selected: 0');
    });
  });
});

describe('unread rows', () => {
  // What one row draws: its background, and the weights of its sender and
  // subject lines.
  const looks = (row) =>
    row.evaluate((tr) => {
      const [sender, subject] = tr.querySelectorAll('td:nth-child(2) > div');
      const weight = (element) => Number(getComputedStyle(element).fontWeight);
      return {
        background: getComputedStyle(tr).backgroundColor,
        sender: weight(sender.lastElementChild),
        subject: weight(subject),
      };
    });
  const rgb = (text) => `#${text.match(/\d+/g).map((n) => Number(n).toString(16).padStart(2, '0')).join('')}`;

  for (const [name, preset, backgrounds] of [
    ['light', lightThemeDefaults, { seen: 'rgb(249, 249, 249)', unseen: 'rgb(255, 255, 240)' }],
    ['dark', darkThemeDefaults, null],
  ]) {
    test(`under the ${name} preset an unread row is told from a read one by more than its background`, async () => {
      const prepare = async (server) => {
        await prepareHome(server);
        await server.call('themeSetActive', { themeJson: JSON.stringify(preset) });
      };
      await withPage({ rules: mailRules(), prepare }, async (server, page) => {
        await openMail(server, page);
        // Subject 3 is seen, Subject 2 is not.
        const read = await looks(rows(page).filter({ hasText: 'Subject 3' }));
        const unread = await looks(rows(page).filter({ hasText: 'Subject 2' }));
        if (backgrounds) assert.deepEqual([read.background, unread.background], [backgrounds.seen, backgrounds.unseen]);
        const ratio = contrastRatio(rgb(read.background), rgb(unread.background));
        if (ratio < 1.3) {
          // Fonts with only a regular and a bold face draw 600 and up bold,
          // up to 500 regular: the two rows must fall on either side.
          assert.ok(read.sender <= 500 && unread.sender >= 600, `sender weights ${read.sender} and ${unread.sender}`);
          assert.ok(read.subject <= 500 && unread.subject >= 600, `subject weights ${read.subject} and ${unread.subject}`);
        }
      });
    });
  }
});
