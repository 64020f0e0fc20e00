// The theme tab and editor in Chromium with the stand-in host, against the
// real back end's theme commands through vantaro-driver; the colour field's
// controls on the harness page; a hostile stored theme against a loopback
// server that counts what reaches it.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { createServer } from 'node:http';
import { before, describe, test } from 'node:test';
import { ensureHarnessBuilt } from './harnessBuild.mjs';
import { harnessDir } from './server.mjs';
import { callLog } from './standInHost.mjs';
import { openPage, style, useBrowser, withPage, answerPageDialog } from './support.mjs';
import { bodyBackground, cardNames, DARK, openThemeTab, savedThemeCards, storedThemeState, themeState } from './themeSupport.mjs';

useBrowser();

before(ensureHarnessBuilt);

const stored = (server, id, name, theme) =>
  server.call('themeSavedUpsert', { id, name, themeJson: typeof theme === 'string' ? theme : JSON.stringify(theme) });

// Part of the dark preset, stored without its (square) corner radius.
const DARK_WITHOUT_RADIUS = {
  headerBackground: '#1e1e1e',
  panelBackground: '#252525',
  bodyBackground: '#1a1a1a',
  primaryButtonBackground: '#0d7eee',
  textPrimary: '#e0e0e0',
};

describe('saved themes on the real back end', () => {
  test('New Dark Theme, Save: upsert then active write, card last, page dark; after a reload first and dark at start', async () => {
    await withPage({ prepare: (s) => stored(s, '1000000000000', 'Older', {}) }, async (server, page) => {
      await openPage(server, page);
      await openThemeTab(page);
      await page.getByRole('button', { name: 'New Dark Theme' }).click();
      assert.equal(await page.getByLabel('Theme Name').inputValue(), 'Dark Theme');
      await page.getByRole('button', { name: 'Save Theme' }).first().click();

      const log = await page.evaluate(() => window.__standIn.log.map(({ name, args }) => ({ name, args })));
      const upsert = log.findIndex((call) => call.name === 'themeSavedUpsert');
      const active = log.findIndex((call) => call.name === 'themeSetActive');
      assert.ok(upsert >= 0 && upsert < active, JSON.stringify(log.map((call) => call.name)));
      assert.match(log[upsert].args.id, /^\d{13}$/);
      assert.equal(log[upsert].args.name, 'Dark Theme');
      assert.equal(log[upsert].args.themeJson, log[active].args.themeJson);
      assert.deepEqual(await cardNames(page), ['Older', 'Dark Theme']);
      assert.equal(await bodyBackground(page), DARK);
      await page.getByText('Select an item on the left.').waitFor();

      await storedThemeState(server, (state) => state.saved_themes.length === 2 && state.active_theme_json !== '');
      await page.reload();
      await page.getByRole('img', { name: 'Vantaro' }).waitFor();
      await page.waitForFunction((dark) => getComputedStyle(document.body).backgroundColor === dark, DARK);
      await openThemeTab(page);
      await savedThemeCards(page).nth(1).waitFor();
      assert.deepEqual(await cardNames(page), ['Dark Theme', 'Older']);
    });
  });

  test('opacity 50 on #2563eb shows #2563eb80 on the swatch and Apply stores it; the editor stays open', async () => {
    await withPage({}, async (server, page) => {
      await openPage(server, page);
      await openThemeTab(page);
      await page.getByRole('button', { name: 'New Light Theme' }).click();
      const field = page.getByRole('region', { name: 'Primary Buttons' }).getByRole('group', { name: 'Background', exact: true });
      const opacity = field.getByLabel('Opacity');
      await opacity.fill('50');
      await opacity.blur();
      assert.equal(await field.getByTestId('swatch').getAttribute('title'), '#2563eb80');
      await page.getByRole('button', { name: 'Apply' }).first().click();
      const state = await storedThemeState(server, (s) => s.active_theme_json !== '');
      assert.equal(JSON.parse(state.active_theme_json).primaryButtonBackground, '#2563eb80');
      assert.deepEqual(state.saved_themes, []);
      await page.getByText('New Theme', { exact: true }).waitFor();
      assert.equal(await savedThemeCards(page).count(), 0);
      // A name that is blank once trimmed cannot be saved from any row.
      await page.getByLabel('Theme Name').fill('   ');
      const saves = page.getByRole('button', { name: 'Save Theme' });
      assert.deepEqual(await Promise.all([0, 1, 2].map((i) => saves.nth(i).isDisabled())), [true, true, true]);
      await page.getByLabel('Theme Name').fill(' x');
      assert.equal(await saves.nth(2).isDisabled(), false);
    });
  });

  test('a colour that is none is refused at Save and Apply with the field named, and nothing is stored', async () => {
    await withPage({}, async (server, page) => {
      await openPage(server, page);
      await openThemeTab(page);
      await page.getByRole('button', { name: 'New Light Theme' }).click();
      const field = page.getByRole('region', { name: 'Header' }).getByRole('group', { name: 'Border', exact: true });
      const hex = field.locator('input[type=text]');
      await hex.click();
      await hex.press('Control+A');
      await hex.pressSequentially('#zzz');
      const saves = page.getByRole('button', { name: 'Save Theme' });
      await saves.nth(2).click();
      const refusal = field.getByRole('alert');
      await refusal.waitFor();
      assert.equal(await refusal.textContent(), 'Header › Border: "#zzzzzz" is not a colour. Use #rrggbb, or #rrggbbaa for a colour with opacity.');
      assert.equal(await hex.evaluate((box) => box === document.activeElement), true);
      assert.equal(await hex.getAttribute('aria-invalid'), 'true');
      await page.getByRole('button', { name: 'Apply' }).first().click();
      await refusal.waitFor();
      await page.getByText('New Theme', { exact: true }).waitFor();
      const names = await callLog(page);
      assert.equal(names.includes('themeSavedUpsert') || names.includes('themeSetActive'), false);
      const state = await themeState(server);
      assert.deepEqual([state.saved_themes, state.active_theme_json], [[], '']);

      await hex.fill('#123');
      await hex.press('Enter');
      await refusal.waitFor({ state: 'detached' });

      // A colour shown in two groups is named once, in the first.
      const second = page.getByRole('region', { name: 'Icon Buttons' }).getByRole('group', { name: 'Active Background' }).locator('input[type=text]');
      await second.fill('nope');
      await second.press('Enter');
      await saves.nth(0).click();
      const named = page.getByRole('region', { name: 'Primary Buttons' }).getByRole('alert');
      await named.waitFor();
      assert.match(await named.textContent(), /^Primary Buttons › Active Background: "nope" is not a colour/);
      assert.equal(await page.getByRole('alert').count(), 1);
      await second.fill('#e0e7ff');
      await second.press('Enter');
      await named.waitFor({ state: 'detached' });

      // Mended, the theme saves with the colours as typed.
      await saves.nth(2).click();
      const saved = await storedThemeState(server, (s) => s.saved_themes.length === 1 && s.active_theme_json !== '');
      assert.equal(JSON.parse(saved.saved_themes[0].theme_json).headerBorder, '#112233');
    });
  });

  test('delete: a dismissed confirmation keeps the theme; accepting removes it and closes its editor', async () => {
    await withPage({ prepare: (s) => stored(s, '1000000000001', 'Mine', {}) }, async (server, page) => {
      await openPage(server, page);
      await openThemeTab(page);
      await savedThemeCards(page).first().waitFor();
      await page.getByRole('button', { name: 'Edit Theme' }).click();
      assert.equal(await page.getByRole('button', { name: 'Update Theme' }).count(), 3);
      const asked = [];
      await page.getByRole('button', { name: 'Delete theme' }).click();
      asked.push((await answerPageDialog(page, 'Cancel')).title);
      assert.deepEqual(await cardNames(page), ['Mine']);
      assert.equal(await page.getByLabel('Theme Name').inputValue(), 'Mine');
      await page.getByRole('button', { name: 'Delete theme' }).click();
      asked.push((await answerPageDialog(page, 'Delete')).title);
      await page.getByText('Select an item on the left.').waitFor();
      assert.deepEqual(asked, ['Delete theme "Mine"?', 'Delete theme "Mine"?']);
      assert.equal(await savedThemeCards(page).count(), 0);
      await storedThemeState(server, (state) => state.saved_themes.length === 0);
      assert.equal((await callLog(page)).filter((name) => name === 'themeSavedDelete').length, 1);
    });
  });

  test('a stored dark theme without borderRadius draws 6 px corners; an invalid saved row leaves the list as it was', async () => {
    const prepare = async (s) => {
      await s.call('themeSetActive', { themeJson: JSON.stringify(DARK_WITHOUT_RADIUS) });
      await stored(s, '1000000000002', 'Good', {});
      await stored(s, '1000000000003', 'Broken', '{"accent": ');
    };
    await withPage({ prepare }, async (server, page) => {
      await openPage(server, page);
      await page.waitForFunction((dark) => getComputedStyle(document.body).backgroundColor === dark, DARK);
      assert.equal(await style(page.getByRole('button', { name: 'New Message' }), 'borderRadius'), '6px');
      await openThemeTab(page);
      await page.getByText('No saved themes yet.', { exact: false }).waitFor();
      assert.equal((await themeState(server)).saved_themes.length, 2);
    });
  });
});

describe('the colour field', () => {
  // Mounts one ColorField on the draft's bodyBackground.
  async function mountField(page, value) {
    await page.evaluate(
      (bodyBackground) =>
        window.__harness.mount({
          component: 'ColorField',
          props: { label: 'Body', colorKey: 'bodyBackground' },
          state: { themeDraft: { ...window.__harness.presets.light, bodyBackground } },
        }),
      value,
    );
    const field = page.getByRole('group', { name: 'Body' });
    await field.waitFor();
    return {
      hex: field.locator('input[type=text]'),
      opacity: field.getByLabel('Opacity'),
      picker: field.locator('input[type=color]'),
      swatch: field.getByTestId('swatch'),
      stored: () => page.evaluate(() => window.__harness.state().themeDraft.bodyBackground),
    };
  }

  test('the hex box, the opacity box and the picker store what they should', async () => {
    await withPage({ root: harnessDir, entry: 'harness.html', standIn: false }, async (server, page) => {
      await page.goto(`${server.url}/harness.html`);
      await page.waitForFunction(() => window.__harness);
      const f = await mountField(page, 'rgba(10, 20, 30, 0.5)');
      // Shown in hex form, stored as it was until a control writes it.
      assert.equal(await f.hex.inputValue(), '#0a141e');
      assert.equal(await f.opacity.inputValue(), '50');
      assert.equal(await f.swatch.getAttribute('title'), 'rgba(10, 20, 30, 0.5)');
      assert.equal(await style(f.swatch, 'backgroundColor'), 'rgb(10, 20, 30)');
      await f.opacity.focus();
      assert.equal(await f.opacity.inputValue(), '50');
      await f.opacity.pressSequentially('0');
      assert.equal(await f.stored(), 'rgba(10, 20, 30, 0.5)', 'typing stores nothing');
      await f.opacity.fill('40');
      await f.opacity.blur();
      assert.equal(await f.stored(), '#0a141e66');

      // A short form takes the field's opacity; a four-digit one keeps its own.
      await f.hex.fill('#abc');
      await f.hex.press('Enter');
      assert.equal(await f.stored(), '#aabbcc66');
      await f.hex.fill('#abcd');
      await f.hex.press('Enter');
      assert.equal(await f.stored(), '#aabbccdd');
      assert.equal(await f.opacity.inputValue(), '87');
      assert.equal(await f.swatch.getAttribute('title'), '#aabbccdd');

      // Opacity box: 150 is 100, emptied is 100, a negative number is 0.
      const cases = [
        ['150', '100', '#aabbcc'],
        ['', '100', '#aabbcc'],
        ['-5', '0', '#aabbcc00'],
        ['40', '40', '#aabbcc66'],
      ];
      for (const [typed, shown, value] of cases) {
        await f.opacity.fill(typed);
        await f.opacity.blur();
        assert.deepEqual([await f.opacity.inputValue(), await f.stored()], [shown, value], `typed ${typed}`);
      }
      // The picker takes the opacity the box shows; the hex box follows.
      await f.picker.fill('#112233');
      assert.equal(await f.stored(), '#11223366');
      assert.equal(await f.hex.inputValue(), '#112233');
      // Focusing an opacity box that shows 100 empties it; leaving restores.
      await f.opacity.fill('100');
      await f.opacity.blur();
      await f.opacity.focus();
      assert.equal(await f.opacity.inputValue(), '');
      await f.opacity.blur();
      assert.deepEqual([await f.opacity.inputValue(), await f.stored()], ['100', '#112233']);
      // Any other text is stored as typed and draws no colour.
      await f.hex.fill('nocolour');
      await f.hex.blur();
      assert.equal(await f.stored(), 'nocolour');
      assert.equal(await f.hex.inputValue(), '#000000');
    });
  });
});

// A loopback server that only counts what reaches it.
async function countingServer() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(404).end();
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { origin: `http://127.0.0.1:${server.address().port}`, requests, close: () => server.close() };
}

test('a hostile stored active theme loads nothing, hides nothing, and its plain colours still draw', async () => {
  const counter = await countingServer();
  const u = counter.origin;
  const hostile = JSON.stringify({
    bodyBackground: `red;} body{background:url(${u}/hit)}`,
    headerBackground: `url(${u}/hit2)`,
    panelBackground: `var(--x, url(${u}/hit3))`,
    fontSize: '1px}*{display:none}',
    primaryButtonBackground: '#00ff00',
  });
  const prepare = async (s) => {
    await s.call('themeSetActive', { themeJson: hostile });
    await stored(s, '1000000000004', 'Hostile', hostile);
  };
  try {
    await withPage({ prepare }, async (server, page) => {
      await openPage(server, page);
      const newMessage = page.getByRole('button', { name: 'New Message' });
      await page.waitForFunction(() =>
        [...document.querySelectorAll('button')].some((b) => getComputedStyle(b).backgroundColor === 'rgb(0, 255, 0)'),
      );
      assert.equal(await style(newMessage, 'backgroundColor'), 'rgb(0, 255, 0)');
      // The editor's swatches draw the same theme as a draft.
      await openThemeTab(page);
      await page.getByRole('button', { name: 'Edit Theme' }).click();
      await page.getByRole('region', { name: 'Header' }).getByRole('group', { name: 'Background', exact: true }).waitFor();
      assert.ok(await page.getByRole('button', { name: 'Theme', exact: true }).isVisible());
      assert.equal(await style(page.locator('body'), 'display'), 'block');
      assert.equal(await style(page.locator('body'), 'backgroundImage'), 'none');
      assert.ok(await page.getByRole('img', { name: 'Vantaro' }).isVisible());
      const sheet = (await page.locator('style').allTextContents()).join('\n');
      assert.ok(!sheet.includes('url(') && !sheet.includes('display:none'), sheet);
      await page.waitForLoadState('networkidle');
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    });
    assert.deepEqual(counter.requests, []);
  } finally {
    counter.close();
  }
});
