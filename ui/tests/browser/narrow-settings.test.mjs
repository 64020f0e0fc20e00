// The narrow layout's settings in Debian's Chromium with touch input,
// against the real back end through the stand-in host (accounts at
// loopback hosts, the AI endpoint stand-in): the menu, reordering, the
// account editor and its save, swipes, and the AI page.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { accountArgs, style, useBrowser } from './support.mjs';
import {
  callsOf,
  openNarrowPage,
  panel,
  settled,
  startAiStandIn,
  storedLabels,
  swipeOn,
  title,
  useTouchPage,
} from './narrowSupport.mjs';

const browser = useBrowser();

describe('settings', () => {
  const shared = useTouchPage(browser, {
    prepare: async (server) => {
      await server.call('accountAdd', accountArgs('Home', 'home@example.test'));
      await server.call('accountAdd', accountArgs('Work', 'work@example.test'));
      const { value } = await server.call('themeSavedUpsert', {
        id: '1773225000000',
        name: 'Dusk',
        // Laid over the light preset when read back: only the page background differs.
        themeJson: JSON.stringify({ bodyBackground: '#123456' }),
      });
      assert.equal(value?.ok, true, JSON.stringify(value));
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

  test('↓ and ↑ change the stored order at once', async () => {
    await withAccounts(async (server, page) => {
      await entry(page, 'Accounts').tap();
      const cards = panel(page, 'settings-page').getByTestId('mobile-account-card');
      await cards.first().getByRole('button', { name: 'Move down' }).tap();
      await cards.first().getByText('Work', { exact: true }).waitFor();
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      assert.deepEqual(await storedLabels(server), ['Work', 'Home']);
      await cards.last().getByRole('button', { name: 'Move up' }).tap();
      await cards.first().getByText('Home', { exact: true }).waitFor();
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      assert.deepEqual(await storedLabels(server), ['Home', 'Work']);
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
      await aiPage.getByText('⚠️ Using OpenAI sends your email content to their servers.').waitFor();
      assert.equal(await aiPage.getByLabel('Model').count(), 0);
      assert.equal(await aiPage.locator('input[type="password"]').count(), 1);
      await provider.selectOption('none');
      assert.equal(await aiPage.locator('input[type="password"]').count(), 0);
      assert.equal(await aiPage.getByText('⚠️', { exact: false }).count(), 0);
    });
  });
  test('AI page: a green result from the AI stand-in, a red one from a closed port, and Save stores the settings', async () => {
    const ai = await startAiStandIn();
    try {
      await withAccounts(async (server, page) => {
        await entry(page, 'AI Assistant').tap();
        const aiPage = panel(page, 'settings-page');
        await aiPage.getByLabel('AI Provider').selectOption('ollama');
        await aiPage.getByLabel('Ollama URL').fill(ai.url);
        await aiPage.getByLabel('Model').fill('  mistral  ');
        const test = aiPage.getByRole('button', { name: 'Test Connection' });
        const result = aiPage.getByRole('status');
        await test.tap();
        await result.getByText('✅ Connected to Ollama (mistral)').waitFor();
        assert.equal(await style(result, 'backgroundColor'), 'rgb(212, 237, 218)');
        assert.equal(await style(result, 'color'), 'rgb(21, 87, 36)');

        await aiPage.getByLabel('Ollama URL').fill('http://127.0.0.1:9');
        await test.tap();
        await result.getByText('❌ Cannot connect. Is Ollama installed and running?').waitFor();
        assert.equal(await style(result, 'backgroundColor'), 'rgb(248, 215, 218)');

        await aiPage.getByLabel('Enable AI Assistant', { exact: false }).check();
        await aiPage.getByRole('button', { name: 'Save AI Settings' }).tap();
        await page.waitForFunction(() => window.__standIn.log.some((call) => call.name === 'aiSetSettings'));
        await page.waitForFunction(() => window.__standIn.unsettled() === 0);
        const { value } = await server.call('aiGetSettings', {});
        assert.deepEqual(value.settings, {
          provider: 'ollama',
          ollama_model: 'mistral',
          ollama_url: 'http://127.0.0.1:9',
          openai_key: '',
          enabled: true,
        });
      });
    } finally {
      await ai.close();
    }
  });

  test('Theme page: Apply on a theme stored through the driver changes the page and stores it as active', async () => {
    await withAccounts(async (server, page) => {
      await entry(page, 'Theme').tap();
      const card = panel(page, 'settings-page').getByText('Dusk', { exact: true });
      await card.waitFor();
      await panel(page, 'settings-page').getByText(/^Created /).waitFor();
      assert.notEqual(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(18, 52, 86)');
      await panel(page, 'settings-page').getByRole('button', { name: 'Apply' }).tap();
      await page.waitForFunction(() => getComputedStyle(document.body).backgroundColor === 'rgb(18, 52, 86)');
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      const { value } = await server.call('themeGetState', {});
      assert.equal(JSON.parse(value.active_theme_json).bodyBackground, '#123456');
    });
  });

  test('an edit with empty passwords sends null for both, shows the saved text, and 800 ms later the accounts page with the new label', async () => {
    await withAccounts(async (server, page) => {
      await openEditor(page);
      assert.equal(await title(page).innerText(), 'Edit account: Home');
      const editor = panel(page, 'account-editor');
      await editor.getByText('IMAP (incoming mail)', { exact: true }).waitFor();
      await editor.getByText('SMTP (outgoing mail)', { exact: true }).waitFor();
      for (const field of await editor.locator('input[type="password"]').all()) assert.equal(await field.inputValue(), '');
      await editor.getByLabel('Account Label').fill('Home Renamed');
      await editor.getByRole('button', { name: 'Save account' }).tap();
      await editor.getByText('✅ Saved').waitFor();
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
