// The narrow layout in Debian's Chromium with touch input, in the UTC time
// zone, against the real back end through the stand-in host: the layout
// switch, the drawer, the list of mail seeded at the test Dovecot, the
// message view, pulls and swipes. (The settings: narrow-settings.test.mjs.)
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { accountArgs, answerPageDialog, style, useBrowser } from './support.mjs';
import {
  NARROWEST_TABLET,
  PHONE,
  openNarrowPage,
  panel,
  settled,
  shell,
  title,
  callsOf,
  mailServersUp,
  narrowAccountArgs,
  inboxSubjects,
  mailboxSubjects,
  resetMail,
  seedInbox,
  storeAccount,
  nextTurn,
  swipeOn,
  useTouchPage,
} from './narrowSupport.mjs';
import { callLog, release } from './standInHost.mjs';

const browser = useBrowser();

describe('layout switch and drawer', () => {
  const shared = useTouchPage(browser, {
    viewport: NARROWEST_TABLET,
    prepare: async (server) => {
      await server.call('accountAdd', accountArgs('Home', 'home@example.test'));
      await server.call('accountAdd', accountArgs('Work', 'work@example.test'));
    },
  });

  test('767 px draws the narrow layout, 768 px the desktop frame with the same account, 767 px the list again', async () => {
    const { server, page } = shared();
    await openNarrowPage(server, page);
    await shell(page).waitFor();
    await settled(page);
    for (const name of ['−', '☐', '✕']) assert.equal(await page.getByRole('button', { name, exact: true }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Menu' }).innerText(), '☰');
    await page.getByPlaceholder('Search messages...').waitFor();
    await page.getByRole('button', { name: 'Mail', exact: true }).waitFor();
    await page.getByRole('button', { name: 'Compose', exact: true }).waitFor();
    await page.getByText('No messages in Unsorted').waitFor();

    await page.setViewportSize({ width: 768, height: 800 });
    await page.getByRole('button', { name: '✕' }).waitFor();
    await page.getByTitle('Account', { exact: true }).getByText('Home').waitFor();
    assert.equal(await shell(page).count(), 0);

    await page.setViewportSize(NARROWEST_TABLET);
    await page.getByText('No messages in Unsorted').waitFor();
    assert.equal(await page.getByRole('button', { name: '✕' }).count(), 0);
  });

  test('the drawer shows Menu, the accounts and the folders ending "Unsorted"; backdrop, folder tap and Escape close it', async () => {
    const { page } = shared();
    const menu = page.getByRole('dialog', { name: 'Menu' });
    const menuButton = page.getByRole('button', { name: 'Menu' });
    const openDrawer = async () => {
      await menuButton.tap();
      await menu.waitFor();
    };

    await openDrawer();
    await menu.getByRole('heading', { name: 'Menu' }).waitFor();
    assert.equal(await menu.getByRole('button', { name: 'Home', pressed: true }).count(), 1);
    assert.equal(await menu.getByRole('button', { name: 'Work', pressed: false }).count(), 1);
    const folders = menu.locator('section').nth(1).getByRole('button');
    assert.equal(await folders.last().innerText(), 'Unsorted');
    // The backdrop is tapped beside the panel.
    await page.touchscreen.tap(NARROWEST_TABLET.width - 20, NARROWEST_TABLET.height / 2);
    await menu.waitFor({ state: 'detached' });

    await openDrawer();

    // The folders by label (the system folders of the back end), then Unsorted.
    const labels = (await folders.allInnerTexts()).slice(0, -1);
    assert.ok(labels.length > 0);
    assert.deepEqual(labels, [...labels].sort((a, b) => a.localeCompare(b)));
    await folders.first().tap();
    await menu.waitFor({ state: 'detached' });
    await page.getByText(`No messages in ${labels[0]}`).waitFor();

    await openDrawer();
    assert.equal(await folders.first().getAttribute('aria-pressed'), 'true');
    await folders.last().tap();
    await menu.waitFor({ state: 'detached' });
    await page.getByText('No messages in Unsorted').waitFor();

    await openDrawer();
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    // Focus returns to the menu button.
    assert.equal(await menuButton.evaluate((element) => element === document.activeElement), true);

    await openDrawer();
    await menu.getByRole('button', { name: 'Settings' }).tap();
    await menu.waitFor({ state: 'detached' });
    assert.equal(await title(page).innerText(), 'Settings');
  });
});

// The list and the message view on the built page with an account at the
// test Dovecot; the mail view's own pipeline fetches the headers.
describe('list and message view with mail at the test Dovecot', { skip: !mailServersUp() && 'mail test servers are not running' }, () => {
  const MAIL = [
    { from: 'Html Sender <html@example.test>', subject: 'Styled letter', date: 'Sat, 28 Feb 2026 10:00:00 +0000', seen: true, html: '<p>Rich <b>body</b></p>' },
    { from: 'Old Friend <old@example.test>', subject: 'Ten days', date: 'Sun, 1 Mar 2026 10:00:00 +0000', seen: true },
    { from: 'Weekday Sender <week@example.test>', subject: 'Three days', date: 'Sun, 8 Mar 2026 10:00:00 +0000', seen: true, flagged: true },
    { from: 'Yesterday Person <yday@example.test>', subject: 'Quarterly numbers', date: 'Tue, 10 Mar 2026 09:00:00 +0000' },
    { from: 'Alice Example <alice@example.test>', subject: 'Hello', date: 'Wed, 11 Mar 2026 08:30:00 +0000', body: 'Plain body\nsecond line' },
  ];

  // A sync service is set, so the sync loop runs on its schedule.
  const shared = useTouchPage(browser, {
    syncService: true,
    prepare: async (server) => {
      resetMail(['Archive', 'Trash']);
      seedInbox(MAIL);
      accountId = await storeAccount(server, narrowAccountArgs());
      otherAccountId = await storeAccount(server, accountArgs('Other', 'other@example.test'));
    },
  });
  let accountId;
  let otherAccountId;

  // The mail view's timers (mailbox list, header fetch) run when the clock
  // is moved on.
  const runMailTimers = (page) => page.clock.runFor(300);

  before(async () => {
    const { server, page } = shared();
    await openNarrowPage(server, page);
    await settled(page);
    await runMailTimers(page);
    await page.locator('button[data-uid]').first().waitFor();
    await page.waitForFunction(() => window.__standIn.unsettled() === 0);
  });

  // Each case starts from the list without a search.
  async function withSeededList(run) {
    const { server, page } = shared();
    await page.setViewportSize(PHONE);
    await page.getByRole('button', { name: 'Mail', exact: true }).tap();
    await page.getByPlaceholder('Search messages...').fill('');
    await run(server, page, accountId);
  }

  const row = (page, subject) => page.locator('button[data-uid]', { hasText: subject });

  test('rows show the short dates, the fixed colours, the star, and a capitalised search', async () => {
    await withSeededList(async (server, page) => {
      const dates = await page.locator('button[data-uid]').evaluateAll((rows) =>
        rows.map((element) => element.querySelector('span > span:last-child').textContent),
      );
      assert.deepEqual(dates, ['8:30 AM', 'Yesterday', 'Sun', 'Mar 1', 'Feb 28']);
      assert.equal(await style(row(page, 'Hello'), 'backgroundColor'), 'rgb(255, 255, 240)');
      assert.equal(await style(row(page, 'Ten days'), 'backgroundColor'), 'rgb(249, 249, 249)');
      assert.equal(await style(row(page, 'Hello').locator('span span').first(), 'fontWeight'), '700');
      assert.equal(await style(row(page, 'Ten days').locator('span span').first(), 'fontWeight'), '400');
      assert.equal(await row(page, 'Three days').getByText('⭐').count(), 1);
      assert.equal(await row(page, 'Hello').getByText('⭐').count(), 0);

      await page.getByPlaceholder('Search messages...').fill('QUARTERLY');
      await page.waitForFunction(() => document.querySelectorAll('button[data-uid]').length === 1);
      await row(page, 'Quarterly numbers').waitFor();
      await page.getByPlaceholder('Search messages...').fill('Mar 2026');
      await page.getByText('No messages in Unsorted').waitFor();
    });
  });

  test('a tap opens the message from INBOX (without its source) with its date as received; only the latest tap is shown', async () => {
    await withSeededList(async (server, page, accountId) => {
      await row(page, 'Hello').tap();
      await page.getByText('Message', { exact: true }).waitFor();
      const view = panel(page, 'message');
      await view.getByRole('heading', { name: 'Hello' }).waitFor();
      await view.getByText('From:').waitFor();
      await view.getByText('Wed, 11 Mar 2026 08:30:00 +0000', { exact: true }).waitFor();
      await view.getByText('Plain body').waitFor();
      const [fetch] = (await callsOf(page, 'imapFetchMessage')).slice(-1);
      assert.deepEqual({ ...fetch, uid: typeof fetch.uid }, { accountId, mailbox: 'INBOX', uid: 'number', withSource: false });

      // An HTML body goes to the body viewer's sandboxed frame.
      await page.getByRole('button', { name: 'Mail', exact: true }).tap();
      await row(page, 'Styled letter').tap();
      await view.getByRole('heading', { name: 'Styled letter' }).waitFor();
      await page.frameLocator('[data-testid="mobile-message-panel"] iframe').getByText('body', { exact: true }).waitFor();
      await page.getByRole('button', { name: 'Mail', exact: true }).tap();
      await row(page, 'Hello').tap();
      await view.getByRole('heading', { name: 'Hello' }).waitFor();

      // Mail keeps the shown message: its row is highlighted.
      await page.getByRole('button', { name: 'Mail', exact: true }).tap();
      await page.getByPlaceholder('Search messages...').waitFor();
      await page.waitForFunction(() => document.activeElement !== null);
      assert.equal(await style(row(page, 'Hello'), 'backgroundColor'), 'rgb(241, 245, 255)');

      // The first tap's answer is held and arrives after the second's.
      await page.evaluate(() => window.__standIn.script('imapFetchMessage', { hold: true }));
      await row(page, 'Ten days').tap();
      await page.waitForFunction(() => window.__standIn.held().includes('imapFetchMessage'));
      await page.evaluate(() => window.__standIn.script('imapFetchMessage', {}));
      await row(page, 'Quarterly numbers').tap();
      await panel(page, 'message').getByRole('heading', { name: 'Quarterly numbers' }).waitFor();
      const before = (await callLog(page)).length;
      await release(page, 'imapFetchMessage');
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      await nextTurn(page);
      assert.equal((await callLog(page)).length, before);
      assert.equal(await panel(page, 'message').getByRole('heading', { name: 'Quarterly numbers' }).count(), 1);
      assert.equal(await panel(page, 'message').getByRole('heading', { name: 'Ten days' }).count(), 0);
    });
  });

  test('Reply fills To and "Re: Hello" only; swipes: right 60 px returns to the list, left does nothing', async () => {
    await withSeededList(async (server, page) => {
      await row(page, 'Hello').tap();
      const header = page.getByTestId('mobile-message-header');
      await header.getByRole('heading', { name: 'Hello' }).waitFor();

      await swipeOn(page, header, -80, 0);
      assert.equal(await title(page).innerText(), 'Message');
      await swipeOn(page, header, 60, 0);
      await page.getByPlaceholder('Search messages...').waitFor();
      assert.equal(await panel(page, 'message').getByRole('heading').count(), 0);
      // Back does nothing in the list.
      await swipeOn(page, page.getByTestId('mobile-message-list'), 60, 0);
      await page.getByPlaceholder('Search messages...').waitFor();

      await row(page, 'Hello').tap();
      await panel(page, 'message').getByRole('button', { name: 'Reply' }).tap();
      await page.getByPlaceholder('Search messages...').waitFor();
      const compose = page.getByRole('dialog', { name: 'New Message' });
      assert.equal(await compose.getByPlaceholder('To', { exact: true }).inputValue(), 'Alice Example <alice@example.test>');
      assert.equal(await compose.getByPlaceholder('Subject', { exact: true }).inputValue(), 'Re: Hello');
      await compose.getByRole('button', { name: 'Add Cc / Bcc / Reply-To' }).tap();
      for (const field of ['Cc', 'Bcc', 'Reply-To']) assert.equal(await compose.getByPlaceholder(field, { exact: true }).inputValue(), '');
      assert.equal(await compose.locator('[contenteditable="true"]').innerText(), '');
      await compose.getByRole('button', { name: 'Close' }).tap();
      await compose.waitFor({ state: 'detached' });
    });
  });

  test('768 px shows the desktop frame with the same account, headers and compose fields; 767 px the list again', async () => {
    await withSeededList(async (server, page) => {
      const fetches = (await callsOf(page, 'imapFetchHeaders')).length;
      await page.getByRole('button', { name: 'Compose', exact: true }).tap();
      const compose = page.getByRole('dialog', { name: 'New Message' });
      await compose.getByPlaceholder('To', { exact: true }).fill('bob@example.test');
      await compose.getByPlaceholder('Subject', { exact: true }).fill('Kept across layouts');
      await page.setViewportSize({ width: 768, height: 800 });
      await page.getByRole('button', { name: '✕' }).waitFor();
      await page.getByTitle('Account', { exact: true }).getByText('Narrow').waitFor();
      await page.getByTestId('list-pane').getByText('Quarterly numbers').waitFor();
      assert.equal(await page.getByPlaceholder('recipient@example.com').inputValue(), 'bob@example.test');
      assert.equal(await page.getByPlaceholder('Email subject').inputValue(), 'Kept across layouts');
      await page.setViewportSize(PHONE);
      assert.equal(await compose.getByPlaceholder('Subject', { exact: true }).inputValue(), 'Kept across layouts');
      await compose.getByRole('button', { name: 'Close' }).tap();
      await answerPageDialog(page, 'Discard');
      // The headers stayed loaded: the list is there without a new fetch.
      await row(page, 'Hello').waitFor();
      assert.equal((await callsOf(page, 'imapFetchHeaders')).length, fetches);
      assert.equal(await page.getByRole('button', { name: '✕' }).count(), 0);
    });
  });

  test('a 90 px pull shows the banner and fetches once; a second pull while it runs fetches nothing', async () => {
    await withSeededList(async (server, page) => {
      const list = page.getByTestId('mobile-message-list');
      const fetches = async () => (await callsOf(page, 'imapFetchHeaders')).length;
      const before = await fetches();
      await page.evaluate(() => window.__standIn.script('imapFetchHeaders', { hold: true }));
      await swipeOn(page, list, 0, 90);
      await page.getByText('Refreshing...', { exact: true }).waitFor();
      assert.equal(await fetches(), before + 1);
      await swipeOn(page, list, 0, 90);
      await nextTurn(page);
      assert.equal(await fetches(), before + 1);
      await release(page, 'imapFetchHeaders');
      await page.getByText('Refreshing...', { exact: true }).waitFor({ state: 'detached' });
      // A short pull does nothing.
      await swipeOn(page, list, 0, 60);
      await nextTurn(page);
      assert.equal(await fetches(), before + 1);
    });
  });

  test('Archive and Delete move the shown message to Archive and Trash at once, without a dialog', async () => {
    await withSeededList(async (server, page) => {
      await row(page, 'Ten days').tap();
      await panel(page, 'message').getByRole('heading', { name: 'Ten days' }).waitFor();
      await panel(page, 'message').getByRole('button', { name: 'Archive' }).tap();
      await page.getByPlaceholder('Search messages...').waitFor();
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      const [archived] = (await callsOf(page, 'imapMoveMessages')).slice(-1);
      assert.deepEqual({ ...archived, uids: archived.uids.length }, { accountId, mailbox: 'INBOX', uids: 1, targetMailbox: 'Archive' });
      assert.deepEqual(mailboxSubjects('Archive').map((entry) => entry.subject), ['Ten days']);

      await row(page, 'Three days').tap();
      await panel(page, 'message').getByRole('heading', { name: 'Three days' }).waitFor();
      await panel(page, 'message').getByRole('button', { name: 'Delete' }).tap();
      await page.getByPlaceholder('Search messages...').waitFor();
      assert.equal(await page.getByRole('dialog').count(), 0);
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      const [deleted] = (await callsOf(page, 'imapMoveMessages')).slice(-1);
      assert.equal(deleted.targetMailbox, 'Trash');
      assert.deepEqual(mailboxSubjects('Trash').map((entry) => entry.subject), ['Three days']);
      assert.deepEqual(inboxSubjects().map((entry) => entry.subject), ['Styled letter', 'Quarterly numbers', 'Hello']);
      assert.equal(await row(page, 'Three days').count(), 0);
    });
  });

  test('another account in the drawer empties the list until its headers come, also after the desktop settings', async () => {
    await withSeededList(async (server, page) => {
      const menu = page.getByRole('dialog', { name: 'Menu' });
      const choose = async (label) => {
        await page.getByRole('button', { name: 'Menu' }).tap();
        await menu.getByRole('button', { name: label }).tap();
        await menu.waitFor({ state: 'detached' });
      };
      // The active account again: the list stays.
      await choose('Narrow');
      assert.equal(await row(page, 'Hello').count(), 1);

      await choose('Other');
      await page.getByText('No messages in Unsorted').waitFor();
      await runMailTimers(page);
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      assert.equal(await page.locator('button[data-uid]').count(), 0);

      // The desktop settings view, then back to the narrow layout.
      await page.setViewportSize({ width: 1024, height: 800 });
      await page.getByTitle('Account', { exact: true }).click();
      await page.locator('#account-menu-popover').getByRole('button', { name: 'Settings' }).click();
      await page.getByRole('button', { name: 'Back to Other' }).waitFor();
      await page.setViewportSize(PHONE);
      const before = (await callsOf(page, 'imapFetchHeaders')).length;
      await choose('Narrow');
      await runMailTimers(page);
      await row(page, 'Hello').waitFor();
      const fetched = (await callsOf(page, 'imapFetchHeaders')).slice(before);
      assert.deepEqual(fetched.map((args) => args.accountId), [accountId]);
    });
  });

  test('at 390 px the sync loop keeps its 30 000 ms rhythm', async () => {
    await withSeededList(async (server, page) => {
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      const rounds = async () => (await callsOf(page, 'syncRoundtrip')).length;
      // Found to the second: the moment the loop's next round trip starts.
      const before = await rounds();
      for (let waited = 0; waited <= 31000 && (await rounds()) === before; waited += 1000) {
        await page.clock.runFor(1000);
        await nextTurn(page);
      }
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      const start = await rounds();
      assert.equal(start, before + 1);
      // The next one comes 30 000 ms after it ended, not sooner.
      await page.clock.runFor(28500);
      await nextTurn(page);
      assert.equal(await rounds(), start);
      await page.clock.runFor(2000);
      await page.waitForFunction((count) => window.__standIn.log.filter((call) => call.name === 'syncRoundtrip').length > count, start);
      assert.equal(await rounds(), start + 1);
    });
  });
});
