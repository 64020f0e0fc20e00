// The built page in Chromium with the stand-in host, against the real back
// end through vantaro-driver: the start-up loads, the account menu, the
// splitter, the settings view, the language, the layout switch and the
// status line.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { distDir } from './server.mjs';
import { callLog, release } from './standInHost.mjs';
import {
  box,
  idleWatcherBuilt,
  notBuiltYet,
  openPage,
  pauseClock,
  skipUnless,
  STARTUP_CALLS,
  statusLine,
  storeAccounts,
  style,
  useBrowser,
  withPage,
} from './support.mjs';

useBrowser();

const notBuilt = await notBuiltYet({
  contactsList: {},
  contactsUpsert: { contact: { id: '', first_name: 'Probe', last_name: '', business_name: '', email: 'probe@example.test', phone: '', folder: '' } },
  vendorsList: {},
  vendorsUpsert: { vendor: { id: '', vendor_name: 'Probe', vendor_url: 'probe.example', folder: '' } },
  sortingRulesList: {},
  sortingRulesUpsert: {
    rule: {
      id: '', name: 'Probe', description: '', folder: 'Probe', keywords: '["probe"]', match_from: true,
      match_subject: true, match_body: true, require_trusted_vendor: false, ai_enabled: false, ai_prompt: '',
      priority: 1, enabled: true, stop_on_match: false, auto_delete_days: 0,
    },
  },
});

if (!(await idleWatcherBuilt())) notBuilt.set('imapIdleStart', 'Not built yet: imapIdleStart');

const accountButton = (page) => page.getByTitle('Account', { exact: true });
const popover = (page) => page.locator('#account-menu-popover');
const TWO_ACCOUNTS = [['Home', 'me@home.test'], ['Work', 'me@work.test']];

describe('start-up loads fill their lists from the stored data', () => {
  test('accounts: the first stored account is active, the menu lists both', async () => {
    await withPage({ prepare: (s) => storeAccounts(s, ...TWO_ACCOUNTS) }, async (server, page) => {
      await openPage(server, page);
      await accountButton(page).getByText('Home').waitFor();
      await accountButton(page).click();
      const rows = popover(page).getByRole('button', { name: /me@/ });
      assert.deepEqual(await rows.allInnerTexts(), ['Home\nme@home.test', 'Work\nme@work.test']);
      const check = popover(page).getByTestId('active-account-check');
      assert.equal(await check.count(), 1);
      assert.equal(await style(check, 'color'), 'rgb(76, 175, 80)');
      assert.match(await rows.first().innerText(), /Home/);
      assert.equal(await rows.first().getByTestId('active-account-check').count(), 1);
    });
  });

  // Each load is held until the others have answered, so its own message is
  // the one the status line shows.
  const listLoads = [
    ['contacts', 'contactsList', 'contactsUpsert', 'Loaded 2 contacts', async (s) => {
      for (const email of ['ana@example.test', 'bo@example.test']) {
        await s.call('contactsUpsert', { contact: { id: '', first_name: 'A', last_name: '', business_name: '', email, phone: '', folder: '' } });
      }
    }],
    ['vendors', 'vendorsList', 'vendorsUpsert', 'Loaded 1 vendors', (s) =>
      s.call('vendorsUpsert', { vendor: { id: '', vendor_name: 'Shop', vendor_url: 'shop.example', folder: '' } })],
    ['sorting rules', 'sortingRulesList', 'sortingRulesUpsert', 'Loaded 4 sorting rules', (s) =>
      s.call('sortingRulesUpsert', {
        rule: {
          id: '', name: 'Receipts', description: '', folder: 'Receipts', keywords: '["receipt"]', match_from: true,
          match_subject: true, match_body: true, require_trusted_vendor: false, ai_enabled: false, ai_prompt: '',
          priority: 1, enabled: true, stop_on_match: false, auto_delete_days: 0,
        },
      })],
  ];
  for (const [what, list, upsert, message, store] of listLoads) {
    test(`${what}: the load answers with the stored rows`, { skip: skipUnless(notBuilt, list, upsert) }, async () => {
      await withPage({ rules: { [list]: { hold: true } }, prepare: store }, async (server, page) => {
        await openPage(server, page, { settled: false });
        await page.waitForFunction((name) => window.__standIn.held().includes(name), list);
        await pauseClock(page);
        await release(page, list);
        await statusLine(page).getByText(`Status: ${message}`).waitFor();
      });
    });
  }
});

describe('account menu', () => {
  test('choosing "Work" makes it active, closes the menu and says so', async () => {
    await withPage({ prepare: (s) => storeAccounts(s, ...TWO_ACCOUNTS) }, async (server, page) => {
      await openPage(server, page);
      await accountButton(page).getByText('Home').waitFor();
      await pauseClock(page);
      await accountButton(page).click();
      await popover(page).getByRole('button', { name: /Work/ }).click();
      assert.equal(await popover(page).count(), 0);
      assert.equal(await statusLine(page).innerText(), 'Status: Selected account: Work');
      await accountButton(page).getByText('Work').waitFor();
      await accountButton(page).click();
      assert.match(await popover(page).getByTestId('active-account-check').locator('xpath=..').innerText(), /Work/);
    });
  });

  test('closes on a press outside or Escape, not before an entry acts; the button toggles', async () => {
    await withPage({}, async (server, page) => {
      await openPage(server, page);
      await pauseClock(page);
      await accountButton(page).click();
      // No account stored: the accounts section says so.
      await popover(page).getByText('No accounts saved').waitFor();
      // An entry's own action runs; the entry closes the menu itself.
      await popover(page).getByRole('button', { name: 'Help' }).click();
      assert.equal(await statusLine(page).innerText(), 'Status: Help (not implemented yet)');
      assert.equal(await popover(page).count(), 0);
      // A press inside the popover outside any entry keeps it open.
      await accountButton(page).click();
      await popover(page).getByText('Accounts', { exact: true }).click();
      assert.equal(await popover(page).count(), 1);
      // The button closes an open menu through its toggle.
      await accountButton(page).click();
      assert.equal(await popover(page).count(), 0);
      // A press on the message list closes it.
      await accountButton(page).click();
      await page.getByTestId('list-pane').click({ position: { x: 100, y: 100 } });
      assert.equal(await popover(page).count(), 0);
      // Escape closes it and gives the focus back to the button.
      await accountButton(page).click();
      await page.keyboard.press('Escape');
      assert.equal(await popover(page).count(), 0);
      assert.equal(await accountButton(page).evaluate((element) => element === document.activeElement), true);
      await popover(page).waitFor({ state: 'detached' });
      await accountButton(page).click();
      await popover(page).getByRole('button', { name: 'Log out' }).click();
      assert.equal(await statusLine(page).innerText(), 'Status: Log out (not implemented yet)');
    });
  });
});

test('the splitter: +400 px stops at 520/1040, far left at 200/400, a release anywhere ends the drag', async () => {
  await withPage({}, async (server, page) => {
    await openPage(server, page);
    const folder = page.getByTestId('folder-pane');
    const list = page.getByTestId('list-pane');
    const splitter = await box(page.getByTestId('splitter'));
    const x = splitter.x + splitter.width / 2;
    const y = splitter.y + 200;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 400, y, { steps: 8 });
    await page.mouse.up();
    assert.deepEqual([(await box(folder)).width, (await box(list)).width], [520, 1040]);
    // Moving after the release changes nothing.
    await page.mouse.move(x - 200, y, { steps: 4 });
    assert.equal((await box(folder)).width, 520);
    const moved = await box(page.getByTestId('splitter'));
    await page.mouse.move(moved.x + 4, y);
    await page.mouse.down();
    await page.mouse.move(0, y, { steps: 8 });
    // Released over the title bar, away from the splitter.
    await page.mouse.move(60, 10, { steps: 2 });
    await page.mouse.up();
    assert.deepEqual([(await box(folder)).width, (await box(list)).width], [200, 400]);
    await page.mouse.move(900, 300, { steps: 4 });
    assert.equal((await box(folder)).width, 200);
  });
});

test('settings: Accounts active, the details text, and the way back without an account', async () => {
  await withPage({}, async (server, page) => {
    await openPage(server, page);
    await accountButton(page).click();
    await popover(page).getByRole('button', { name: 'Settings' }).click();
    const accounts = page.getByTestId('settings-nav').getByRole('button', { name: 'Accounts' });
    assert.equal(await style(accounts, 'fontWeight'), '700');
    assert.equal(await style(accounts, 'backgroundColor'), 'rgb(224, 231, 255)');
    await accounts.hover();
    assert.equal(await style(accounts, 'backgroundColor'), 'rgb(224, 231, 255)');
    const theme = page.getByTestId('settings-nav').getByRole('button', { name: 'Theme' });
    assert.equal(await style(theme, 'fontWeight'), '400');
    await page.getByTestId('details-panel').getByText('Select an item on the left.').waitFor();
    const back = page.getByRole('button', { name: 'Back to Email' });
    await back.click();
    await page.getByRole('button', { name: 'New Message' }).waitFor();
  });
});

test('Español redraws the settings in Spanish and is stored; after a reload the page stays English until languageGet answers', async () => {
  await withPage({}, async (server, page) => {
    await openPage(server, page);
    const nav = page.getByTestId('settings-nav');
    const openSettings = async () => {
      await accountButton(page).click();
      await popover(page).getByRole('button', { name: /^(Settings|Configuración)$/ }).click();
    };
    await openSettings();
    await page.getByLabel('Language').selectOption('es');
    await nav.getByRole('button', { name: 'Cuentas' }).waitFor();
    await page.getByLabel('Idioma').waitFor();
    // The call made and answered: the store holds the choice.
    await page.waitForFunction(
      () => window.__standIn.log.some((call) => call.name === 'languageSet') && window.__standIn.unsettled() === 0,
    );
    assert.deepEqual(await server.call('languageGet'), { status: 'resolved', value: 'es' });

    // From the next document on, languageGet is held until released.
    await page.addInitScript(() => window.__standIn.script('languageGet', { hold: true }));
    await page.reload();
    await page.waitForFunction(() => window.__standIn.held().includes('languageGet'));
    const newMessage = page.getByTestId('new-message');
    assert.equal(await newMessage.innerText(), 'New Message');
    await openSettings();
    await nav.getByRole('button', { name: 'Accounts' }).waitFor();
    await release(page, 'languageGet');
    await nav.getByRole('button', { name: 'Cuentas' }).waitFor();
    // The navigation's own title is the same in every language.
    assert.equal(await nav.locator(':scope > div').first().innerText(), 'Settings');
    await page.getByRole('button', { name: 'Volver a Correo' }).click();
    assert.equal(await newMessage.innerText(), 'Nuevo mensaje');
  });
});

test('767 px draws the narrow layout (no window buttons), 800 px the frame with the same account', async () => {
  await withPage(
    { viewport: { width: 767, height: 650 }, prepare: (s) => storeAccounts(s, ...TWO_ACCOUNTS) },
    async (server, page) => {
      await page.goto(`${server.url}/index.html`);
      await page.getByTestId('mobile-shell').waitFor();
      await page.waitForFunction(() => window.__standIn.log.length >= 11);
      for (const name of ['−', '☐', '✕']) assert.equal(await page.getByRole('button', { name }).count(), 0);
      await page.setViewportSize({ width: 800, height: 650 });
      await page.getByRole('button', { name: '✕' }).waitFor();
      await accountButton(page).getByText('Home').waitFor();
      await page.setViewportSize({ width: 767, height: 650 });
      await page.getByTestId('mobile-shell').waitFor();
      // The start-up ran once, whatever the layout changes.
      assert.equal((await callLog(page)).filter((name) => name === 'accountList').length, 1);
    },
  );
});

test('a rejected accountList shows "Account list failed(invoke): " and the text', async () => {
  await withPage({ rules: { accountList: { hold: true } } }, async (server, page) => {
    await openPage(server, page, { settled: false });
    // Every other start-up call answered first: on a loaded machine a late
    // answer of one of them overwrote the status read below.
    await page.waitForFunction(
      (count) => window.__standIn.held().includes('accountList') &&
        window.__standIn.log.length >= count && window.__standIn.unsettled() === 1,
      STARTUP_CALLS,
    );
    await pauseClock(page);
    await release(page, 'accountList', { reject: 'boom' });
    await statusLine(page).getByText('Status: Account list failed(invoke): boom').waitFor();
    assert.equal(await accountButton(page).innerText(), 'Account\n▼');
  });
});

test('the address book button shows "Loading contacts..." then the back end\'s answer', { skip: skipUnless(notBuilt, 'contactsList') }, async () => {
  await withPage({}, async (server, page) => {
    await openPage(server, page);
    await pauseClock(page);
    await page.evaluate(() => window.__standIn.script('contactsList', { hold: true }));
    await page.getByRole('button', { name: 'Address Book' }).click();
    await statusLine(page).getByText('Status: Loading contacts...').waitFor();
    await release(page, 'contactsList');
    await statusLine(page).getByText('Status: Loaded 0 contacts').waitFor();
  });
});

test('every control is a named button, a labelled select or a labelled input, and Tab shows a focus ring', async () => {
  await withPage({ prepare: (s) => storeAccounts(s, ['Home', 'me@home.test']) }, async (server, page) => {
    await openPage(server, page);
    await accountButton(page).getByText('Home').waitFor();
    const unnamed = async () => {
      const snapshot = await page.locator('body').ariaSnapshot();
      const kinds = 'button|combobox|textbox|searchbox|checkbox|spinbutton|grid|listbox';
      const controls = snapshot.split('\n').filter((line) => new RegExp(`^\\s*- (${kinds})\\b`).test(line));
      assert.ok(controls.length > 0);
      return controls.filter((line) => !new RegExp(`^\\s*- (${kinds}) "[^"]+"`).test(line));
    };
    const focusable = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('button, select, input, textarea, a[href], [tabindex]')]
          .filter((element) => !(element instanceof HTMLButtonElement) && !(element instanceof HTMLSelectElement))
          // Other controls (search box, tick boxes, the list) carry a name.
          .filter((element) => !element.labels?.length && !element.getAttribute('aria-label') && !element.getAttribute('aria-labelledby'))
          .map((element) => element.outerHTML),
      );
    await accountButton(page).click();
    assert.deepEqual(await unnamed(), []);
    assert.deepEqual(await focusable(), []);
    await popover(page).getByRole('button', { name: 'Settings' }).click();
    assert.deepEqual(await unnamed(), []);
    assert.deepEqual(await focusable(), []);
    await page.keyboard.press('Tab');
    const ring = await page.evaluate(() => {
      const element = document.activeElement;
      const computed = getComputedStyle(element);
      return { tag: element.tagName, outline: computed.outlineStyle, width: computed.outlineWidth };
    });
    assert.equal(ring.tag, 'BUTTON');
    assert.notEqual(ring.outline, 'none');
    assert.notEqual(ring.width, '0px');
  });
});

describe('events reach the page as DOM events on the window, as the desktop host delivers them', () => {
  const collect = (page) =>
    page.evaluate(() => {
      window.__seen = [];
      window.addEventListener('imap_idle', (event) => window.__seen.push(event.detail));
    });

  test('the test\'s own', async () => {
    await withPage({}, async (server, page) => {
      await openPage(server, page);
      await collect(page);
      await page.evaluate(() => window.__standIn.emit('imap_idle', { accountId: 'a', mailbox: 'INBOX', type: 'tick', message: '' }));
      assert.deepEqual(await page.evaluate(() => window.__seen), [{ accountId: 'a', mailbox: 'INBOX', type: 'tick', message: '' }]);
    });
  });

  test('the driver\'s: the inbox watcher of an unreachable account reports its failure', { skip: skipUnless(notBuilt, 'imapIdleStart') }, async () => {
    await withPage({ prepare: (s) => storeAccounts(s, ['Home', 'me@home.test']) }, async (server, page) => {
      await openPage(server, page);
      await collect(page);
      const { value } = await server.call('accountList', {});
      const accountId = value.accounts[0].id;
      await server.call('imapIdleStart', { accountId, mailbox: 'INBOX' });
      await page.waitForFunction(() => window.__seen.length > 0);
      await server.call('imapIdleStop', { accountId });
      const [first] = await page.evaluate(() => window.__seen);
      assert.equal(first.accountId, accountId);
      assert.equal(first.type, 'error');
    });
  });
});

test('the built page is exactly the page, one hashed script, the hashed wordmark and the favicon', () => {
  const files = readdirSync(distDir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(distDir, path.join(entry.parentPath, entry.name)))
    .sort();
  assert.equal(files.length, 4, files.join(', '));
  assert.equal(files[0], 'assets/index-' + files[0].slice('assets/index-'.length));
  assert.match(files[0], /^assets\/index-[\w-]+\.js$/);
  assert.match(files[1], /^assets\/logo-[\w-]+\.png$/);
  assert.deepEqual(files.slice(2), ['favicon.svg', 'index.html']);
});
