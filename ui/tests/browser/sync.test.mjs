// The device-sync loop, the start-up sync and the Sync Devices Now button in
// Chromium with the stand-in host. The page's clock is paused before it
// loads and moved on by the test; round-trip answers are scripted through
// the stand-in's rules (and held where a run must last), every other call
// reaches the real back end through vantaro-driver.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { callLog, release } from './standInHost.mjs';
import { STARTUP_CALLS, storeAccounts, useBrowser, WINDOW, withPage, answerPageDialog } from './support.mjs';
import { cardNames, count, openThemeTab } from './themeSupport.mjs';

useBrowser();

const ROUND_TRIP = 'syncRoundtrip';

// Opens the page on a clock paused before anything runs.
async function openPaused(server, page) {
  await page.clock.install({ time: Date.now() });
  // Nothing runs before the page loads, so a pause that arrives late (a
  // loaded machine) is simply set a little further ahead.
  for (let attempt = 1; ; attempt += 1) {
    try {
      await page.clock.pauseAt(Date.now() + 1000 * attempt);
      break;
    } catch (error) {
      if (attempt >= 10 || !String(error?.message).includes('to the past')) throw error;
    }
  }
  await page.goto(`${server.url}/index.html`);
  await page.getByRole('img', { name: 'Vantaro' }).waitFor();
}

// Until every start-up call (and what the test adds) has been answered.
const settled = (page, calls = STARTUP_CALLS) =>
  page.waitForFunction((n) => window.__standIn.log.length >= n && window.__standIn.unsettled() === 0, calls);

const held = (page, name, n) =>
  page.waitForFunction(([c, k]) => window.__standIn.held().filter((h) => h === c).length === k, [name, n]);

const waitCount = (page, name, n) =>
  page.waitForFunction(([c, k]) => window.__standIn.log.filter((e) => e.name === c).length === k, [name, n]);

const script = (page, name, rule) => page.evaluate(([n, r]) => window.__standIn.script(n, r), [name, rule]);
const raise = (page) => page.evaluate(() => window.dispatchEvent(new Event('local-data-changed')));
const runFor = (page, ms) => page.clock.runFor(ms);

// Round trips made so far, after `ms` more of the page's time.
async function roundTripsAfter(page, ms) {
  await runFor(page, ms);
  return count(page, ROUND_TRIP);
}

const answering = (value) => ({ rules: { [ROUND_TRIP]: { value } } });

// The cases of the loop share pages where one case can start from where the
// one before left: each page starts once, and the scripted answers change
// from run to run.
describe('the loop and the start-up sequence', () => {
  test('start-up, a slow run, a burst of events and an event during a run', async () => {
    await withPage({ rules: { syncBootstrapLocalData: { hold: true }, [ROUND_TRIP]: { hold: true } } }, async (server, page) => {
      await openPaused(server, page);
      // Two round trips at start: the loop's at once, the start-up
      // sequence's once syncBootstrapLocalData has answered.
      await held(page, 'syncBootstrapLocalData', 1);
      assert.equal(await count(page, ROUND_TRIP), 1);
      await release(page, 'syncBootstrapLocalData');
      await held(page, ROUND_TRIP, 2);
      const log = await callLog(page);
      assert.equal(log[0], ROUND_TRIP);
      assert.ok(log.lastIndexOf(ROUND_TRIP) > log.indexOf('syncBootstrapLocalData'));

      // The loop's run held 10 s: the next one 30 000 ms after it ends,
      // never sooner.
      await runFor(page, 10000);
      await release(page, ROUND_TRIP, { value: {} });
      await script(page, ROUND_TRIP, { value: {} });
      assert.equal(await roundTripsAfter(page, 29999), 2);
      assert.equal(await roundTripsAfter(page, 1), 3);

      // Three events 2 s apart: one run 5 000 ms after the last; the
      // regular pause then counts from that run.
      for (let i = 0; i < 3; i += 1) {
        await runFor(page, i === 0 ? 1000 : 2000);
        await raise(page);
      }
      assert.equal(await roundTripsAfter(page, 4999), 3);
      assert.equal(await roundTripsAfter(page, 1), 4);
      assert.equal(await roundTripsAfter(page, 29999), 4);

      // An event during a run (the 5 000 ms pass while it lasts): the next
      // run 30 000 ms after the run ends.
      await script(page, ROUND_TRIP, { hold: true });
      assert.equal(await roundTripsAfter(page, 1), 5);
      await runFor(page, 1000);
      await raise(page);
      await runFor(page, 9000);
      assert.equal(await count(page, ROUND_TRIP), 5);
      await release(page, ROUND_TRIP, { value: {} });
      await script(page, ROUND_TRIP, { value: {} });
      assert.equal(await roundTripsAfter(page, 29999), 5);
      assert.equal(await roundTripsAfter(page, 1), 6);
    });
  });

  test('what each run reloads, in order, and a theme from another device', async () => {
    const rules = { [ROUND_TRIP]: { value: { remote_contacts: 2, remote_virtual_folders: 5 } } };
    await withPage({ rules }, async (server, page) => {
      const LISTS = ['contactsList', 'vendorsList', 'sortingRulesList', 'accountList', 'themeGetState', 'virtualFolderList'];
      const times = async () => {
        const log = await callLog(page);
        return LISTS.map((name) => log.filter((entry) => entry === name).length);
      };
      await openPaused(server, page);
      // {remote_contacts: 2} reloads only the contacts (the start-up
      // sequence's round trip reloads nothing).
      await settled(page, STARTUP_CALLS + 1);
      assert.deepEqual(await times(), [2, 1, 1, 1, 1, 1]);

      // Vendors and accounts reported: the account list waits for the
      // vendor list.
      await script(page, ROUND_TRIP, { value: { remote_vendors: 1, remote_accounts: 1 } });
      await script(page, 'vendorsList', { hold: true });
      await runFor(page, 30000);
      await held(page, 'vendorsList', 1);
      await page.waitForFunction(() => window.__standIn.unsettled() === 1);
      assert.deepEqual(await times(), [2, 2, 1, 1, 1, 1]);
      await release(page, 'vendorsList');
      await waitCount(page, 'accountList', 2);
      await settled(page, STARTUP_CALLS + 4);
      assert.deepEqual(await times(), [2, 2, 1, 2, 1, 1]);

      // A theme stored elsewhere shows only after a run that reports
      // remote saved themes.
      await openThemeTab(page);
      await page.getByText('No saved themes yet.', { exact: false }).waitFor();
      await server.call('themeSavedUpsert', { id: '1700000000000', name: 'From another device', themeJson: '{}' });
      await script(page, ROUND_TRIP, { value: {} });
      await runFor(page, 30000);
      await settled(page, STARTUP_CALLS + 5);
      assert.deepEqual(await cardNames(page), []);
      await script(page, ROUND_TRIP, { value: { remote_saved_themes: 1 } });
      await runFor(page, 30000);
      await page.getByTestId('saved-theme').waitFor();
      assert.deepEqual(await cardNames(page), ['From another device']);

      // A row that is not valid JSON leaves the shown list as it was.
      await server.call('themeSavedUpsert', { id: '1700000000001', name: 'Broken', themeJson: '{"accent":' });
      await runFor(page, 30000);
      await settled(page, STARTUP_CALLS + 9);
      assert.deepEqual(await cardNames(page), ['From another device']);
    });
  });

  test('a theme save brings no early run; resizing to 767 px and back neither restarts nor stops the loop', async () => {
    await withPage(answering({}), async (server, page) => {
      await openPaused(server, page);
      await settled(page);
      await openThemeTab(page);
      await page.getByRole('button', { name: 'New Light Theme' }).click();
      await page.getByRole('button', { name: 'Save Theme' }).first().click();
      await page.setViewportSize({ width: 767, height: WINDOW.height });
      await page.waitForFunction(() => window.innerWidth === 767);
      await page.setViewportSize(WINDOW);
      await page.waitForFunction((width) => window.innerWidth === width, WINDOW.width);
      assert.equal(await roundTripsAfter(page, 5000), 2);
      assert.equal(await roundTripsAfter(page, 24999), 2);
      assert.equal(await roundTripsAfter(page, 1), 3);
    });
  });
});

const RULE = {
  id: '', name: 'Receipts', description: '', folder: 'Receipts', keywords: '["receipt"]', match_from: true,
  match_subject: true, match_body: true, require_trusted_vendor: false, ai_enabled: false, ai_prompt: '',
  priority: 1, enabled: true, stop_on_match: false, auto_delete_days: 0,
};

test('each raising edit brings a run 5 000 ms later; an account save none', async () => {
  const prepare = async (s) => {
    await storeAccounts(s, ['Home', 'me@home.test']);
    await s.call('sortingRulesUpsert', { rule: RULE });
  };
  await withPage({ ...answering({}), prepare }, async (server, page) => {
    await openPaused(server, page);
    await settled(page);
    const book = page.getByTestId('address-book-backdrop');
    // The clock runs of each check fire the mail view's timers, whose header
    // fetch may still be answering; its status would overwrite the book's.
    const openBook = async () => {
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      await page.getByTitle('Address Book', { exact: true }).click();
      await book.getByText(/^Status: Loaded \d+ contacts/).waitFor();
    };
    // The round trips 4 999 ms and 5 000 ms after the `n`th raised event
    // (or, with none expected, after the edit).
    await page.evaluate(() => {
      window.__edits = 0;
      window.addEventListener('local-data-changed', () => {
        window.__edits += 1;
      });
    });
    let raised = 0;
    const afterEdit = async ({ raises = true } = {}) => {
      if (raises) raised += 1;
      await page.waitForFunction((n) => window.__edits === n, raised);
      return [await roundTripsAfter(page, 4999), await roundTripsAfter(page, 1)];
    };

    await page.getByTitle('Account', { exact: true }).click();
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('button', { name: 'Edit account' }).click();
    await page.getByRole('form').getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('form').waitFor({ state: 'detached' });
    assert.deepEqual(await afterEdit({ raises: false }), [2, 2]);
    await page.getByRole('button', { name: /^Back to / }).click();

    await openBook();
    await book.getByLabel('First Name', { exact: true }).fill('Cleo');
    await book.getByLabel('Email', { exact: true }).fill('cp@example.test');
    await book.getByRole('button', { name: 'Save Contact' }).click();
    await book.waitFor({ state: 'detached' });
    assert.deepEqual(await afterEdit(), [2, 3]);

    await openBook();
    await book.getByRole('list').getByRole('button').first().click();
    await book.getByRole('button', { name: 'Delete contact' }).click();
    await answerPageDialog(page, 'Delete');
    await book.getByText('Status: Loaded 0 contacts').waitFor();
    assert.deepEqual(await afterEdit(), [3, 4]);
    await page.keyboard.press('Escape');
    await book.waitFor({ state: 'detached' });

    await page.getByTitle('Account', { exact: true }).click();
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    const nav = page.getByTestId('settings-nav');
    await nav.getByRole('button', { name: 'Vendors' }).click();
    await page.getByRole('button', { name: 'Add Vendor' }).first().click();
    const pane = page.getByTestId('editor-pane');
    await pane.getByLabel('Vendor Name').fill('Acme');
    await pane.getByLabel('Vendor Domain').fill('acme.example');
    await pane.getByRole('button', { name: 'Add Vendor' }).click();
    await pane.waitFor({ state: 'detached' });
    assert.deepEqual(await afterEdit(), [4, 5]);
    await page.getByRole('button', { name: 'Delete vendor: Acme' }).click();
    await answerPageDialog(page, 'Delete');
    await page.getByTestId('vendor-card').waitFor({ state: 'detached' });
    assert.deepEqual(await afterEdit(), [5, 6]);

    await nav.getByRole('button', { name: 'AI Sorting Rules' }).click();
    await page.getByRole('button', { name: 'Delete rule: Receipts' }).click();
    await answerPageDialog(page, 'Delete');
    await page.getByRole('button', { name: 'Delete rule: Receipts' }).waitFor({ state: 'detached' });
    assert.deepEqual(await afterEdit(), [6, 7]);
  });
});

describe('Sync Devices Now', () => {
  const button = (page) => page.getByRole('button', { name: /Sync Devices Now|Syncing\.\.\./ });
  const status = (page) => page.getByTestId('sync-status');

  async function openSettings(page) {
    await page.getByTitle('Account', { exact: true }).click();
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
  }

  test('shows Syncing... and is disabled while held; its last text stays across views', async () => {
    await withPage(answering({}), async (server, page) => {
      await openPaused(server, page);
      await settled(page);
      await openSettings(page);
      await script(page, ROUND_TRIP, { hold: true });
      await button(page).click();
      assert.equal(await button(page).innerText(), 'Syncing...');
      assert.equal(await button(page).isDisabled(), true);
      assert.equal(await status(page).innerText(), 'Syncing...');
      await held(page, ROUND_TRIP, 1);
      await button(page).click({ force: true });
      assert.equal(await count(page, 'syncMarkAllPending'), 1);
      await release(page, ROUND_TRIP, { value: {} });
      await status(page).getByText('Sync complete').waitFor();
      assert.equal(await button(page).innerText(), 'Sync Devices Now');

      // Marking rejected: no round trip; the text names the failure.
      await script(page, 'syncMarkAllPending', { reject: 'DB open failed: scripted' });
      const before = await count(page, ROUND_TRIP);
      await button(page).click();
      await status(page).getByText('Sync failed: DB open failed: scripted').waitFor();
      assert.equal(await count(page, ROUND_TRIP), before);

      await page.getByRole('button', { name: 'Back to Email' }).click();
      await openSettings(page);
      await page.getByRole('button', { name: 'Theme', exact: true }).click();
      assert.equal(await status(page).innerText(), 'Sync failed: DB open failed: scripted');
    });
  });

  test('on the real back end it shows "Sync failed: " and the driver\'s own rejection', async () => {
    await withPage({}, async (server, page) => {
      const { status: outcome, value } = await server.call(ROUND_TRIP, {});
      assert.equal(outcome, 'rejected');
      await openPaused(server, page);
      await settled(page);
      await openSettings(page);
      await button(page).click();
      await status(page).getByText(`Sync failed: ${value}`, { exact: true }).waitFor();
      assert.equal(await button(page).isDisabled(), false);
    });
  });
});
