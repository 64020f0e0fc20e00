// The sorting-rule settings on the built page with the stand-in host,
// against the real back end through vantaro-driver, the account at the
// test Dovecot: the built-in rules, a new rule stored and read back, a
// refused save, the toggle and the delete with the sync it asks for (these
// steps share one page and back end, in this order); then a long list.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { release } from './standInHost.mjs';
import {
  callCount,
  callsFrom,
  cardList,
  countLocalEdits,
  listCoveredByCards,
  openSettingsTab,
  pauseOnce,
  script,
  scrollListTo,
  statusAfterSettings,
  storeDovecotAccount,
  waitForCall,
} from './settingsSupport.mjs';
import { box, notBuiltYet, openPage, skipUnless, useBrowser, WINDOW, withPage, answerPageDialog } from './support.mjs';

useBrowser();

const RULE = {
  id: '', name: 'Receipts', description: '', folder: 'Receipts', keywords: '["receipt"]', match_from: true,
  match_subject: true, match_body: true, require_trusted_vendor: false, ai_enabled: false, ai_prompt: '',
  priority: 1, enabled: true, stop_on_match: false, auto_delete_days: 0,
};

const notBuilt = await notBuiltYet({
  sortingRulesList: {},
  sortingRulesUpsert: { rule: RULE },
  sortingRulesToggle: { id: 'none', enabled: true },
  sortingRulesDelete: { id: 'none' },
  imapClearCache: { accountId: 'none', mailbox: 'INBOX' },
});

const cards = (page) => page.getByTestId('rule-card');
const card = (page, name) => cards(page).filter({ has: page.getByText(name, { exact: true }) });
const editor = (page) => page.getByTestId('editor-pane');

// The working overlay shows `text` over the whole window.
async function coveredBy(page, text) {
  const overlay = page.getByTestId('working-overlay');
  await overlay.getByText(text, { exact: true }).waitFor();
  assert.deepEqual(await box(overlay), { x: 0, y: 0, ...WINDOW });
}

async function storedRules(server) {
  const { value } = await server.call('sortingRulesList', {});
  return value.rules;
}

// The save and the header refresh leave work in the background: the
// fetch answer starts both re-classification passes, and a pass that
// changed something fetches again. A step that counts the page's calls
// starts only once all of that has answered.
async function settled(page, from) {
  await waitForCall(page, 'reclassifyStaleCachedMessages', from);
  await page.waitForFunction(() => window.__standIn.unsettled() === 0);
}

// Each step's check runs unless a command it needs is still to be built.
const step = (t, name, needed, run) => t.test(name, { skip: skipUnless(notBuilt, ...needed) }, run);

test('sorting rules', async (t) => {
  let accountId;
  const prepare = async (server) => {
    accountId = await storeDovecotAccount(server);
  };
  await withPage({ prepare }, async (server, page) => {
    await openPage(server, page);
    await openSettingsTab(page, 'AI Sorting Rules');

    await step(t, 'a fresh store shows the three built-in rules with their badges and no trash', ['sortingRulesList'], async () => {
      assert.equal(await cards(page).count(), 3);
      for (const name of ['Vendor Due and Pay', 'Vendor Promotions', 'Vendors']) {
        const one = card(page, name);
        await one.getByText('SYSTEM', { exact: true }).waitFor();
        assert.equal(await one.getByRole('button', { name: /^Delete rule/ }).count(), 0);
        assert.equal(await one.getByRole('button', { name: `Edit Sorting Rule: ${name}` }).count(), 1);
      }
      await card(page, 'Vendors').getByText('Priority: 48 • 0 keywords', { exact: true }).waitFor();
      assert.equal(await card(page, 'Vendor Promotions').getByText('AI', { exact: true }).count(), 1);
      assert.equal(await card(page, 'Vendors').getByText('AI', { exact: true }).count(), 0);
    });

    await step(
      t,
      "a new rule is stored with its keywords as an array and the priority's integer, then the cache is cleared",
      ['sortingRulesUpsert', 'imapClearCache'],
      async () => {
        await script(page, 'sortingRulesUpsert', { hold: true });
        await page.getByRole('button', { name: 'New Rule' }).click();
        const pane = editor(page);
        await pane.getByText('New Sorting Rule').waitFor();
        const save = pane.getByRole('button', { name: 'Add Rule' });
        assert.equal(await save.isDisabled(), true);
        await pane.getByLabel('Rule Name').fill(' Receipts ');
        await pane.getByLabel('Folder').fill('Receipts');
        await pane.getByLabel('Keywords').fill(' receipt, ,order ,invoice ,');
        await pane.getByLabel('Priority').fill('12.9');
        assert.equal(await pane.getByLabel('Priority').inputValue(), '12');
        const from = await callCount(page);
        await save.click();
        await waitForCall(page, 'sortingRulesUpsert', from);
        const [[, sent]] = await callsFrom(page, from);
        assert.deepEqual(sent.rule, {
          ...RULE,
          name: ' Receipts ',
          keywords: '["receipt","order","invoice"]',
          priority: 12,
          is_system: false,
        });
        await coveredBy(page, 'Saving rule...');
        await release(page, 'sortingRulesUpsert');
        await waitForCall(page, 'imapFetchHeaders', from);
        await editor(page).waitFor({ state: 'detached' });
        await page.getByTestId('working-overlay').waitFor({ state: 'detached' });
        const mine = (await callsFrom(page, from)).filter(([name]) =>
          ['sortingRulesUpsert', 'sortingRulesList', 'imapClearCache', 'imapFetchHeaders'].includes(name),
        );
        assert.deepEqual(mine.slice(0, 4), [
          ['sortingRulesUpsert', sent],
          ['sortingRulesList', {}],
          ['imapClearCache', { accountId, mailbox: 'INBOX' }],
          ['imapFetchHeaders', { accountId, mailbox: 'INBOX', limit: 20000 }],
        ]);
        const stored = (await storedRules(server)).find((rule) => rule.name === ' Receipts ');
        assert.deepEqual([stored.keywords, stored.priority, stored.is_system], ['["receipt","order","invoice"]', 12, false]);
        await card(page, ' Receipts ').getByText('Priority: 12 • 3 keywords', { exact: true }).waitFor();
        await settled(page, from);
      },
    );

    await step(t, 'a priority beyond 32 bits is refused by the command channel and the editor stays open', ['sortingRulesUpsert'], async () => {
      const before = (await storedRules(server)).length;
      await page.getByRole('button', { name: 'New Rule' }).click();
      const pane = editor(page);
      await pane.getByLabel('Rule Name').fill('Huge');
      await pane.getByLabel('Folder').fill('Huge');
      await pane.getByLabel('Priority').fill('99999999999');
      const from = await callCount(page);
      await pane.getByRole('button', { name: 'Add Rule' }).click();
      await waitForCall(page, 'sortingRulesUpsert', from);
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      assert.equal(await pane.getByLabel('Rule Name').inputValue(), 'Huge');
      assert.deepEqual((await callsFrom(page, from)).map(([name]) => name), ['sortingRulesUpsert']);
      assert.match(
        await statusAfterSettings(page),
        /^Status: Failed to save rule: invalid args `rule` for command `sortingRulesUpsert`: /,
      );
      assert.equal((await storedRules(server)).length, before);
      await openSettingsTab(page, 'AI Sorting Rules');
    });

    await step(t, 'a refused toggle keeps the stored state; an accepted one shows after the reload', ['sortingRulesToggle'], async () => {
      await script(page, 'sortingRulesToggle', { hold: true });
      const box = page.getByRole('checkbox', { name: 'Enabled: Vendors' });
      assert.equal(await box.isChecked(), true);
      let from = await callCount(page);
      await box.click();
      await waitForCall(page, 'sortingRulesToggle', from);
      assert.deepEqual(await callsFrom(page, from), [['sortingRulesToggle', { id: 'system-rule-vendors', enabled: false }]]);
      await coveredBy(page, 'Disabling rule...');
      await release(page, 'sortingRulesToggle', { value: { ok: false, message: 'Failed to toggle rule: locked' } });
      await page.getByTestId('working-overlay').waitFor({ state: 'detached' });
      assert.equal(await box.isChecked(), true);
      assert.deepEqual((await callsFrom(page, from)).map(([name]) => name), ['sortingRulesToggle']);

      // Accepted, the overlay stays until the reload and the header
      // refresh have answered.
      await script(page, 'imapFetchHeaders', { hold: true });
      from = await callCount(page);
      await box.click();
      await waitForCall(page, 'imapFetchHeaders', from);
      await page.waitForFunction(() => !document.querySelector('input[aria-label="Enabled: Vendors"]').checked);
      await coveredBy(page, 'Disabling rule...');
      assert.deepEqual(
        (await callsFrom(page, from)).map(([name]) => name),
        ['sortingRulesToggle', 'sortingRulesList', 'imapFetchHeaders'],
      );
      await release(page, 'imapFetchHeaders');
      await page.getByTestId('working-overlay').waitFor({ state: 'detached' });
      assert.equal(await card(page, 'Vendors').evaluate((element) => getComputedStyle(element).opacity), '0.6');
      assert.equal((await storedRules(server)).find((rule) => rule.id === 'system-rule-vendors').enabled, false);
      assert.match(await statusAfterSettings(page), /^Status: .*Loaded \d+ (cached )?headers/);
      await settled(page, from);
      await openSettingsTab(page, 'AI Sorting Rules');
    });

    await step(t, 'delete asks first, then deletes, reloads and syncs 5,000 ms later', ['sortingRulesDelete'], async () => {
      await countLocalEdits(page);
      const trash = card(page, ' Receipts ').getByRole('button', { name: 'Delete rule:  Receipts ' });
      const from = await callCount(page);
      await trash.click();
      assert.equal((await answerPageDialog(page, 'Cancel')).title, 'Delete this sorting rule?');
      assert.deepEqual(await callsFrom(page, from), []);

      await pauseOnce(page);
      await trash.click();
      await answerPageDialog(page, 'Delete');
      await card(page, ' Receipts ').waitFor({ state: 'detached' });
      await page.waitForFunction(() => window.__localEdits === 1);
      const id = (await callsFrom(page, from))[0][1].id;
      assert.deepEqual(
        (await callsFrom(page, from)).map(([name, args]) => [name, args]).slice(0, 3),
        [['sortingRulesDelete', { id }], ['sortingRulesList', {}], ['imapFetchHeaders', { accountId, mailbox: 'INBOX', limit: 20000 }]],
      );
      assert.equal(await page.getByTestId('working-overlay').count(), 0);
      const syncs = async () => (await callsFrom(page, from)).filter(([name]) => name === 'syncRoundtrip').length;
      await page.clock.runFor(4999);
      assert.equal(await syncs(), 0);
      await page.clock.runFor(1);
      assert.equal(await syncs(), 1);
      assert.equal((await storedRules(server)).some((rule) => rule.id === id), false);
    });
  });
});

// A long list of rules with from none to seven keywords (cards of several
// heights), scrolled with the settings panel: only the cards in and near
// the view are drawn, wherever it is scrolled to.
test('a long rule list draws the cards near the view', { skip: skipUnless(notBuilt, 'sortingRulesUpsert') }, async () => {
  const COUNT = 150;
  const keywords = ['receipt', 'order', 'invoice', 'payment', 'due', 'statement', 'renewal'];
  const prepare = async (server) => {
    for (let start = 0; start < COUNT; start += 50) {
      const batch = Array.from({ length: 50 }, (_, k) => {
        const i = start + k;
        const rule = { ...RULE, name: `Rule ${String(i).padStart(4, '0')}`, priority: i, keywords: JSON.stringify(keywords.slice(0, i % 8)) };
        return server.call('sortingRulesUpsert', { rule });
      });
      for (const { value } of await Promise.all(batch)) assert.equal(value?.ok, true);
    }
  };
  await withPage({ prepare }, async (server, page) => {
    await openPage(server, page);
    await openSettingsTab(page, 'AI Sorting Rules');
    // Highest priority first.
    await card(page, 'Rule 0149').waitFor();
    assert.equal(await cardList(page, 'sorting-tab').getAttribute('data-entries'), String(COUNT + 3));
    for (const fraction of [0, 0.3, 0.6, 1]) {
      await scrollListTo(page, 'sorting-tab', fraction);
      await listCoveredByCards(page, 'sorting-tab');
      const drawn = await cards(page).count();
      assert.ok(drawn > 1 && drawn < 40, `${drawn} cards drawn`);
    }
    await page.waitForFunction(() => {
      const panel = document.querySelector('[data-testid="sorting-tab"]').parentElement;
      panel.scrollTop = panel.scrollHeight;
      return [...document.querySelectorAll('[data-testid="rule-card"]')].some((one) => one.textContent.startsWith('Rule 0000'));
    });
    assert.equal(await card(page, 'Rule 0149').count(), 0);
  });
});
