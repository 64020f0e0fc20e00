// The narrow layout in Debian's Chromium with touch input, in the UTC time
// zone, against the real back end through the stand-in host: the layout
// switch, the drawer, the list of mail seeded at the test Dovecot, the
// message view, swipes, and the narrow settings.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { STARTUP_CALLS, accountArgs, style, useBrowser } from './support.mjs';
import {
  NARROWEST_TABLET,
  PHONE,
  callsOf,
  mailServersUp,
  narrowAccountArgs,
  inboxSubjects,
  mailboxSubjects,
  resetMail,
  seedInbox,
  storeAccount,
  storedLabels,
  nextTurn,
  swipeOn,
  useTouchPage,
} from './narrowSupport.mjs';
import { callLog, release } from './standInHost.mjs';

const browser = useBrowser();

// Wednesday 11 March 2026, 10:30 UTC.
const NOW = Date.parse('2026-03-11T10:30:00Z');

async function openNarrowPage(server, page, { path = 'index.html' } = {}) {
  await page.clock.install({ time: NOW });
  await page.goto(`${server.url}/${path}`);
}

// Waits until every start-up call was answered, then stops the page's
// clock: from then on timers run only when a test moves the clock on.
async function settled(page) {
  await page.waitForFunction(
    (count) => window.__standIn.log.length >= count && window.__standIn.unsettled() === 0,
    STARTUP_CALLS,
  );
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(new Date(now + 1000));
}

const title = (page) => page.locator('header h1');
const shell = (page) => page.getByTestId('mobile-shell');
const panel = (page, name) => page.getByTestId(`mobile-${name}-panel`);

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
    await folders.last().tap();
    await menu.waitFor({ state: 'detached' });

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
    { from: 'Old Friend <old@example.test>', subject: 'Ten days', date: 'Sun, 1 Mar 2026 10:00:00 +0000', seen: true },
    { from: 'Weekday Sender <week@example.test>', subject: 'Three days', date: 'Sun, 8 Mar 2026 10:00:00 +0000', seen: true, flagged: true },
    { from: 'Yesterday Person <yday@example.test>', subject: 'Quarterly numbers', date: 'Tue, 10 Mar 2026 09:00:00 +0000' },
    { from: 'Alice Example <alice@example.test>', subject: 'Hello', date: 'Wed, 11 Mar 2026 08:30:00 +0000', body: 'Plain body\nsecond line' },
  ];

  const shared = useTouchPage(browser, {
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
      assert.deepEqual(dates, ['8:30 AM', 'Yesterday', 'Sun', 'Mar 1']);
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

  test('a tap opens the message from INBOX with its date as received; only the latest tap is shown', async () => {
    await withSeededList(async (server, page, accountId) => {
      await row(page, 'Hello').tap();
      await page.getByText('Message', { exact: true }).waitFor();
      const view = panel(page, 'message');
      await view.getByRole('heading', { name: 'Hello' }).waitFor();
      await view.getByText('From:').waitFor();
      await view.getByText('Wed, 11 Mar 2026 08:30:00 +0000', { exact: true }).waitFor();
      await view.getByText('Plain body').waitFor();
      const [fetch] = (await callsOf(page, 'imapFetchMessage')).slice(-1);
      assert.deepEqual({ ...fetch, uid: typeof fetch.uid }, { accountId, mailbox: 'INBOX', uid: 'number' });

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
      assert.equal(await page.getByPlaceholder('recipient@example.com').inputValue(), 'bob@example.test');
      assert.equal(await page.getByPlaceholder('Email subject').inputValue(), 'Kept across layouts');
      await page.setViewportSize(PHONE);
      assert.equal(await compose.getByPlaceholder('Subject', { exact: true }).inputValue(), 'Kept across layouts');
      await compose.getByRole('button', { name: 'Close' }).tap();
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
      await page.getByText('mobile.refreshing', { exact: true }).waitFor();
      assert.equal(await fetches(), before + 1);
      await swipeOn(page, list, 0, 90);
      await nextTurn(page);
      assert.equal(await fetches(), before + 1);
      await release(page, 'imapFetchHeaders');
      await page.getByText('mobile.refreshing', { exact: true }).waitFor({ state: 'detached' });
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
      assert.deepEqual(inboxSubjects().map((entry) => entry.subject), ['Quarterly numbers', 'Hello']);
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
});

describe('settings', () => {
  const shared = useTouchPage(browser, {
    prepare: async (server) => {
      await server.call('accountAdd', accountArgs('Home', 'home@example.test'));
      await server.call('accountAdd', accountArgs('Work', 'work@example.test'));
    },
  });

  before(async () => {
    const { server, page } = shared();
    await openNarrowPage(server, page);
    await settled(page);
  });

  // Each case starts from the settings menu, reached through the drawer.
  async function withAccounts(run, rules = {}) {
    const { server, page } = shared();
    await page.getByRole('button', { name: 'Mail', exact: true }).tap();
    await page.getByRole('button', { name: 'Menu' }).tap();
    await page.getByRole('dialog', { name: 'Menu' }).getByRole('button', { name: 'Settings' }).tap();
    await page.waitForFunction(() => document.querySelector('header h1')?.textContent === 'Settings');
    for (const [name, rule] of Object.entries(rules)) await page.evaluate(([n, r]) => window.__standIn.script(n, r), [name, rule]);
    try {
      await run(server, page);
    } finally {
      for (const name of Object.keys(rules)) await page.evaluate((n) => window.__standIn.script(n, {}), name);
    }
  }

  const entry = (page, label) => panel(page, 'settings').getByRole('button', { name: new RegExp(`^${label}`) });

  async function openEditor(page, position = 0) {
    await entry(page, 'Accounts').tap();
    await panel(page, 'settings-page').getByRole('button', { name: '✏️ Edit / Set Password' }).nth(position).tap();
  }

  test('the menu has the four entries; the first account card cannot move up, the last not down', async () => {
    await withAccounts(async (server, page) => {
      const names = await panel(page, 'settings').getByRole('button').allInnerTexts();
      assert.deepEqual(
        names.map((text) => text.split('\n')[0]),
        ['Accounts', 'Theme', 'AI Assistant', 'AI Sorting Rules'],
      );
      await entry(page, 'Accounts').tap();
      assert.equal(await title(page).innerText(), 'Accounts');
      const cards = panel(page, 'settings-page').getByTestId('mobile-account-card');
      assert.equal(await cards.count(), 2);
      await cards.first().getByText('home@example.test • 127.0.0.1:9').waitFor();
      const up = cards.first().getByRole('button', { name: 'Move up' });
      const down = cards.last().getByRole('button', { name: 'Move down' });
      assert.equal(await up.isDisabled(), true);
      assert.equal(await style(up, 'opacity'), '0.4');
      assert.equal(await down.isDisabled(), true);
      assert.equal(await style(cards.first().getByRole('button', { name: 'Move down' }), 'opacity'), '1');

      await panel(page, 'settings-page').getByRole('button', { name: '✏️ Edit / Set Password' }).first().tap();
      // Only the view in place can be reached.
      assert.equal(await panel(page, 'settings').evaluate((element) => element.inert), true);
      assert.equal(await panel(page, 'account-editor').evaluate((element) => element.inert), false);
    });
  });

  test('a failed update keeps the editor with "❌ {message}"; an emptied label disables Save at full opacity', async () => {
    await withAccounts(
      async (server, page) => {
        await openEditor(page, 1);
        const editor = panel(page, 'account-editor');
        const save = editor.getByRole('button', { name: 'Save account' });
        await save.tap();
        await editor.getByText('❌ Account update failed: x').waitFor();
        assert.equal(await title(page).innerText(), 'Edit account: Work');
        assert.deepEqual(await storedLabels(server), ['Home', 'Work']);

        await editor.getByLabel('Account Label').fill('');
        assert.equal(await save.isDisabled(), true);
        assert.equal(await style(save, 'opacity'), '1');
        await editor.getByLabel('Account Label').fill('W');
        assert.equal(await save.isDisabled(), false);
        // An emptied port holds 0.
        const port = editor.getByLabel('Port').first();
        await port.fill('');
        assert.equal(await port.inputValue(), '0');
      },
      { accountUpdate: { value: { ok: false, message: 'Account update failed: x' } } },
    );
  });

  test('a right swipe in the account editor returns to the accounts page, a left swipe does nothing', async () => {
    await withAccounts(async (server, page) => {
      await openEditor(page);
      const note = panel(page, 'account-editor').getByText('Leave password fields blank', { exact: false });
      await swipeOn(page, note, -70, 0);
      assert.equal(await title(page).innerText(), 'Edit account: Home');
      await swipeOn(page, note, 60, 0);
      await page.waitForFunction(() => document.querySelector('header h1')?.textContent === 'Accounts');
      await swipeOn(page, panel(page, 'settings-page').getByTestId('mobile-account-card').first(), 60, 0);
      await page.waitForFunction(() => document.querySelector('header h1')?.textContent === 'Settings');
    });
  });

  test('AI page: the provider switches the cards and the model is held trimmed', async () => {
    await withAccounts(async (server, page) => {
      await entry(page, 'AI Assistant').tap();
      const aiPage = panel(page, 'settings-page');
      const provider = aiPage.getByLabel('AI Provider');
      assert.equal(await aiPage.getByLabel('Ollama URL', { exact: false }).count(), 0);
      await provider.selectOption('ollama');
      await aiPage.getByText('⚠️ Ollama only works on desktop. Use OpenAI for mobile.').waitFor();
      const model = aiPage.getByLabel('Model');
      await model.fill('  mistral  ');
      assert.equal(await model.inputValue(), 'mistral');
      await provider.selectOption('openai');
      await aiPage.getByText('⚠️ settings.ai.openai_mobile_warning').waitFor();
      assert.equal(await aiPage.getByLabel('Model').count(), 0);
      assert.equal(await aiPage.locator('input[type="password"]').count(), 1);
      await provider.selectOption('none');
      assert.equal(await aiPage.locator('input[type="password"]').count(), 0);
      assert.equal(await aiPage.getByText('⚠️', { exact: false }).count(), 0);
    });
  });
  test('an edit with empty passwords sends null for both, shows the saved text, and 800 ms later the accounts page with the new label', async () => {
    await withAccounts(async (server, page) => {
      await openEditor(page);
      assert.equal(await title(page).innerText(), 'Edit account: Home');
      const editor = panel(page, 'account-editor');
      await editor.getByText('settings.account.imap', { exact: true }).waitFor();
      await editor.getByText('settings.account.smtp', { exact: true }).waitFor();
      for (const field of await editor.locator('input[type="password"]').all()) assert.equal(await field.inputValue(), '');
      await editor.getByLabel('Account Label').fill('Home Renamed');
      await editor.getByRole('button', { name: 'Save account' }).tap();
      await editor.getByText('✅ actions.saved').waitFor();
      const [args] = (await callsOf(page, 'accountUpdate')).slice(-1);
      assert.equal(Object.keys(args).length, 14);
      assert.equal(args.password, null);
      assert.equal(args.smtpPassword, null);
      assert.equal(args.label, 'Home Renamed');
      await page.clock.runFor(799);
      assert.equal(await title(page).innerText(), 'Edit account: Home');
      await page.clock.runFor(1);
      await page.waitForFunction(() => document.querySelector('header h1')?.textContent === 'Accounts');
      await panel(page, 'settings-page').getByText('Home Renamed').waitFor();
      assert.deepEqual(await storedLabels(server), ['Home Renamed', 'Work']);
      // The stored passwords stayed: the stored account still logs in as before.
      const { value } = await server.call('accountList', {});
      assert.equal(value.accounts[0].username, 'home@example.test');
    });
  });
});
