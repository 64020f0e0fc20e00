// Readable text under both theme presets: the built page in Chromium with
// the stand-in host, against the real back end and the test Dovecot (the
// contrast user). One page per preset walks the main screens, desktop and
// narrow, and measures each with axe-core's colour-contrast rule set to
// 3:1; every native select and its options are read as well, since axe
// does not look at options and the web view draws their open list itself.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { darkThemeDefaults, lightThemeDefaults } from '../../src/theme/theme.js';
import { skipWithoutMailServers } from './mailboxSupport.mjs';
import { doveadm } from './messageSupport.mjs';
import { release } from './standInHost.mjs';
import { STARTUP_CALLS, accountArgs, useBrowser, withPage, answerPageDialog } from './support.mjs';

useBrowser();

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const USER = 'contrast';
const MINIMUM = 3;

// Incomplete answers of axe that hold no unreadable text: an empty field
// (no text at all), and text covered by something drawn above it (the page
// under a dialog's dimmed backdrop, a panel under one sliding over it),
// whose cover is measured itself. Any other incomplete answer fails.
const NOT_TEXT_ON_BACKGROUND = new Set(['emptyValue', 'bgOverlap', 'elmPartiallyObscured', 'elmPartiallyObscuring']);

function seedMail() {
  for (const name of doveadm(['mailbox', 'list', '-u', USER]).split('\n')) {
    if (name !== '' && name !== 'INBOX') doveadm(['mailbox', 'delete', '-u', USER, '-s', name]);
  }
  doveadm(['expunge', '-u', USER, 'mailbox', 'INBOX', 'all']);
  for (const name of ['Archive', 'Trash']) doveadm(['mailbox', 'create', '-u', USER, name]);
  const message = (subject, from, type, body) =>
    `From: ${from}\r\nTo: ${USER}@example.test\r\nSubject: ${subject}\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n` +
    `Message-ID: <${subject.replace(/\W+/g, '-')}@example.org>\r\nContent-Type: ${type}; charset=utf-8\r\n\r\n${body}\r\n`;
  const save = (text) => doveadm(['save', '-u', USER, '-m', 'INBOX'], text);
  save(message('Picture inside', 'Hana Html <hana@example.org>', 'text/html', '<p>Look <img src="http://127.0.0.1:9/a.png" width="20" height="20"></p>'));
  save(message('Plain note', 'Paula Plain <paula@example.org>', 'text/plain', 'First line\nSecond line'));
  save(message('Unread and flagged', 'Una Unread <una@example.org>', 'text/plain', 'Not read yet'));
  doveadm(['flags', 'add', '-u', USER, '\\Seen', 'mailbox', 'INBOX', 'subject', 'Plain note']);
  doveadm(['flags', 'add', '-u', USER, '\\Seen', 'mailbox', 'INBOX', 'subject', 'Picture inside']);
  doveadm(['flags', 'add', '-u', USER, '\\Flagged', 'mailbox', 'INBOX', 'subject', 'Unread and flagged']);
}

// The account at the test Dovecot, with SMTP on a closed loopback port (its
// login test fails at once), a contact, a vendor, a sorting rule and a
// saved theme, and the preset under test as the active theme.
async function prepare(server, preset) {
  const call = async (name, args) => {
    const { status, value } = await server.call(name, args);
    if (status !== 'resolved' || value?.ok === false) throw new Error(`${name}: ${JSON.stringify(value)}`);
  };
  await call('accountAdd', {
    ...accountArgs('Reader', USER),
    host: process.env.VANTARO_IMAP_HOST,
    port: Number(process.env.VANTARO_IMAP_PORT),
    password: process.env.VANTARO_IMAP_EXTRA_PASSWORD,
  });
  const contact = { id: '', first_name: 'Cara', last_name: 'Contact', business_name: '', email: 'cara@example.org', phone: '', folder: 'Friends' };
  await call('contactsUpsert', { contact });
  await call('vendorsUpsert', { vendor: { id: '', vendor_name: 'Billing Co', vendor_url: 'billing.example', folder: '' } });
  await call('sortingRulesUpsert', {
    rule: {
      id: '', name: 'Receipts', description: 'Shop mail', folder: 'Receipts', keywords: '["receipt"]', match_from: true,
      match_subject: true, match_body: false, require_trusted_vendor: false, ai_enabled: false, ai_prompt: '',
      priority: 1, enabled: true, stop_on_match: false, auto_delete_days: 0,
    },
  });
  await call('themeSavedUpsert', { id: '1000000000000', name: 'Saved', themeJson: JSON.stringify(preset) });
  await call('themeSetActive', { themeJson: JSON.stringify(preset) });
}

// Every text axe finds below 3:1, and every text it could not judge for
// another reason than those above, on the page as it is now.
async function unreadableTexts(page) {
  return page.evaluate(
    async ({ source, minimum }) => {
      if (!window.axe) {
        // Evaluated as a script of the page's own; it defines window.axe.
        new Function(source)();
        const ratio = { expected: minimum };
        window.axe.configure({
          checks: [
            {
              id: 'color-contrast',
              options: {
                ignoreUnicode: false,
                ignoreLength: true,
                ignorePseudo: false,
                boldValue: 700,
                boldTextPt: 14,
                largeTextPt: 18,
                contrastRatio: { normal: ratio, large: ratio },
                pseudoSizeThreshold: 0.25,
                shadowOutlineEmMax: 0.2,
                textStrokeEmMin: 0.03,
              },
            },
          ],
        });
      }
      const result = await window.axe.run(document, {
        runOnly: { type: 'rule', values: ['color-contrast'] },
        resultTypes: ['violations', 'incomplete'],
        iframes: false,
      });
      const nodes = (list, kind) =>
        list.flatMap((rule) =>
          rule.nodes.map((node) => {
            const data = node.any[0]?.data ?? {};
            return {
              kind,
              target: node.target.join(' '),
              text: (document.querySelector(node.target[0])?.textContent ?? '').trim().slice(0, 60),
              select: document.querySelector(node.target[0])?.tagName === 'SELECT',
              ratio: data.contrastRatio,
              fg: data.fgColor,
              bg: data.bgColor,
              reason: data.messageKey,
            };
          }),
        );
      return [...nodes(result.violations, 'below'), ...nodes(result.incomplete, 'incomplete')];
    },
    { source: AXE_SOURCE, minimum: MINIMUM },
  ).then((found) =>
    found
      .filter((node) =>
        node.kind === 'below'
          ? !(node.ratio >= MINIMUM)
          : !(NOT_TEXT_ON_BACKGROUND.has(node.reason) && !(node.ratio > 0 && node.ratio < MINIMUM)),
      )
      // A select's own arrow is a gradient, which axe does not judge; its
      // text is measured on its field colour by unreadableSelects.
      .filter((node) => !(node.kind === 'incomplete' && node.reason === 'bgGradient' && node.select))
      .map(({ select, ...node }) => node),
  );
}

// Every visible select: the colour scheme it is drawn in, its own text on
// its own background and each option's, with axe's own contrast reckoning.
async function unreadableSelects(page, dark) {
  return page.evaluate(
    ({ minimum, dark }) => {
      const { Color, getContrast } = window.axe.commons.color;
      const colour = (text) => {
        const parsed = new Color();
        parsed.parseString(text);
        return parsed;
      };
      const problems = [];
      for (const select of document.querySelectorAll('select')) {
        if (!select.checkVisibility()) continue;
        const name = select.getAttribute('aria-label') ?? select.id ?? select.name;
        const scheme = getComputedStyle(select).colorScheme;
        if (scheme !== (dark ? 'dark' : 'light')) problems.push({ select: name, scheme });
        for (const element of [select, ...select.options]) {
          const style = getComputedStyle(element);
          const background = colour(style.backgroundColor);
          const ratio = getContrast(background, colour(style.color));
          if (background.alpha < 1 || !(ratio >= minimum)) {
            problems.push({ select: name, option: element === select ? null : element.textContent, colour: style.color, background: style.backgroundColor, ratio });
          }
        }
      }
      return problems;
    },
    { minimum: MINIMUM, dark },
  );
}

// Measures the page as it is now as `screen`; what fails is gathered, so
// one run lists every screen's faults.
function measurer(page, dark) {
  const faults = [];
  const measure = async (screen) => {
    const found = [...(await unreadableTexts(page)), ...(await unreadableSelects(page, dark))];
    for (const fault of found) faults.push({ screen, ...fault });
  };
  return { faults, measure };
}

const rows = (page) => page.getByTestId('list-pane').locator('tr[role="row"]');
const action = (page, value) => page.getByLabel('Email actions').selectOption(value);

async function walkDesktop(page, measure) {
  await rows(page).filter({ hasText: 'Plain note' }).waitFor();
  await page.getByRole('button', { name: 'Server' }).click();
  await page.getByTestId('server-mailboxes').getByRole('button', { name: 'Archive' }).waitFor();
  await measure('mail view');

  await rows(page).filter({ hasText: 'Unread and flagged' }).getByRole('checkbox').check();
  await measure('mail view, a row ticked');
  await rows(page).filter({ hasText: 'Unread and flagged' }).getByRole('checkbox').uncheck();

  await rows(page).filter({ hasText: 'Plain note' }).click();
  await page.getByTestId('plain-body').getByText('Second line').waitFor();
  await measure('plain message');

  await action(page, 'view_source');
  const source = page.getByRole('dialog').filter({ hasText: 'Message-ID' });
  await source.waitFor();
  await measure('raw source window');
  await source.getByRole('button', { name: '✕' }).click();

  await action(page, 'trash');
  await page.getByRole('button', { name: 'Cancel' }).waitFor();
  await measure('delete confirmation');
  await page.getByRole('button', { name: 'Cancel' }).click();

  await action(page, 'spam_unsubscribe');
  await page.getByText('This will:').waitFor();
  await measure('block and unsubscribe confirmation');
  await page.getByRole('button', { name: 'Cancel' }).click();

  await rows(page).filter({ hasText: 'Picture inside' }).click();
  await page.getByTestId('blocked-content-banner').waitFor();
  await measure('HTML message');

  await action(page, 'reply');
  const compose = page.getByRole('dialog').filter({ has: page.getByRole('button', { name: 'Send' }) });
  await compose.waitFor();
  await measure('compose, reply');
  await compose.getByPlaceholder('recipient@example.com').fill('ca');
  await page.getByText('cara@example.org').first().waitFor();
  await measure('compose, address suggestions');
  await compose.getByRole('button', { name: 'Close' }).first().click();
  // The typed "ca" is lost only once the user says so.
  await answerPageDialog(page, 'Discard');
  await compose.waitFor({ state: 'detached' });

  await page.getByTitle('Account', { exact: true }).click();
  await page.locator('#account-menu-popover').waitFor();
  await measure('account menu');
  await page.keyboard.press('Escape');

  await page.getByTitle('Address Book', { exact: true }).click();
  await page.getByText('cara@example.org').first().waitFor();
  await measure('address book');
  await page.getByRole('button', { name: 'Add Contact' }).click();
  await page.getByText('Enter contact details and click Save.').waitFor();
  await measure('address book, contact editor');
  await page.keyboard.press('Escape');

  await page.getByRole('button', { name: 'Create and Edit Custom Virtual Folders' }).click();
  const manager = page.getByRole('dialog', { name: 'Create and Edit Custom Virtual Folders' });
  await manager.waitFor();
  await measure('folder manager');
  await manager.getByRole('button', { name: 'Close' }).first().click();

  // The working overlay, held on screen by holding the move it waits for.
  await page.evaluate(() => window.__standIn.script('imapMoveMessages', { hold: true }));
  await rows(page).filter({ hasText: 'Unread and flagged' }).getByRole('checkbox').check();
  await page.getByRole('toolbar').getByRole('button', { name: 'Archive' }).click();
  const overlay = page.getByTestId('working-overlay');
  await overlay.getByText('Archiving...').waitFor();
  await measure('working overlay');
  await release(page, 'imapMoveMessages');
  await overlay.waitFor({ state: 'detached' });
}

// The theme editor's three action rows, each scrolled into view (axe
// passes over text its scrolling pane hides), with the pointer away from
// the save button and on it.
async function measureThemeEditor(page, measure, screen, save) {
  const buttons = page.getByRole('button', { name: save, exact: true });
  assert.equal(await buttons.count(), 3);
  for (let row = 0; row < 3; row += 1) {
    const button = buttons.nth(row);
    await button.scrollIntoViewIfNeeded();
    await page.mouse.move(0, 0);
    await measure(`${screen}, action row ${row + 1}`);
    await button.hover();
    await measure(`${screen}, action row ${row + 1}, pointer on ${save}`);
  }
  await page.mouse.move(0, 0);
}

// The theme tab and its editor in each state: on a saved theme ("Update
// Theme"), on a new one ("Save Theme"), and both again once no theme is
// saved; the new theme is then saved under the old name, as the test's
// preset, for the narrow walk.
async function walkThemes(page, measure, preset) {
  const newTheme = preset === darkThemeDefaults ? 'New Dark Theme' : 'New Light Theme';
  await page.getByRole('button', { name: 'Theme', exact: true }).click();
  await page.getByTestId('saved-theme').waitFor();
  await measure('settings, theme tab with a saved theme');
  await page.getByRole('button', { name: 'Edit Theme' }).click();
  await page.getByLabel('Font Family').waitFor();
  await measureThemeEditor(page, measure, 'settings, theme editor on a saved theme', 'Update Theme');
  await page.getByRole('button', { name: newTheme }).click();
  await measureThemeEditor(page, measure, 'settings, theme editor on a new theme', 'Save Theme');

  await page.getByRole('button', { name: 'Delete theme' }).click();
  await answerPageDialog(page, 'Delete');
  await page.getByTestId('saved-theme').waitFor({ state: 'detached' });
  await measure('settings, theme tab without saved themes');
  await page.getByRole('button', { name: newTheme }).click();
  await measureThemeEditor(page, measure, 'settings, theme editor on a new theme, none saved', 'Save Theme');
  await page.getByLabel('Theme Name').fill('Saved');
  await page.getByRole('button', { name: 'Save Theme', exact: true }).last().click();
  await page.getByTestId('saved-theme').waitFor();
}

async function walkSettings(page, measure, preset) {
  await page.getByTitle('Account', { exact: true }).click();
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  await page.getByTestId('account-card').waitFor();
  await measure('settings, accounts');
  await page.getByRole('button', { name: 'Edit account' }).click();
  await page.getByRole('button', { name: 'Test', exact: true }).first().click();
  await page.getByText('✅ IMAP login successful').waitFor();
  await page.getByRole('button', { name: 'Test', exact: true }).last().click();
  await page.getByText(/❌ SMTP/).waitFor();
  await measure('settings, account editor with a passed and a failed login test');
  await page.getByRole('button', { name: 'Delete account' }).click();
  await page.getByText('Delete Account').waitFor();
  await measure('settings, account deletion');
  await page.getByTestId('account-delete-backdrop').getByRole('button', { name: 'Cancel' }).click();

  await walkThemes(page, measure, preset);

  await page.getByRole('button', { name: 'AI Assistant', exact: true }).click();
  await page.getByLabel('AI Provider').selectOption('ollama');
  await page.getByText('Ollama Configuration').waitFor();
  await measure('settings, AI with Ollama');
  await page.getByLabel('AI Provider').selectOption('openai');
  await page.getByText('OpenAI Configuration').waitFor();
  await measure('settings, AI with OpenAI');

  await page.getByRole('button', { name: 'AI Sorting Rules', exact: true }).click();
  await page.getByText('Receipts').first().waitFor();
  await page.getByRole('button', { name: 'New Rule' }).click();
  await page.getByLabel('Enable AI for this rule').check();
  await page.getByText('AI Prompt', { exact: true }).waitFor();
  await measure('settings, sorting rule editor');

  await page.getByRole('button', { name: 'Vendors', exact: true }).click();
  await page.getByText('Billing Co').first().waitFor();
  await page.getByRole('button', { name: 'Add Vendor' }).click();
  await page.getByLabel('Vendor Name').waitFor();
  await measure('settings, vendor editor');
  await page.getByRole('button', { name: /^Back to/ }).click();
}

// The narrow layout's panels slide; each is measured once it has come to
// rest.
const still = (page) => page.waitForFunction(() => document.getAnimations().length === 0);

async function walkNarrow(page, measure) {
  await page.setViewportSize({ width: 390, height: 844 });
  const panel = (name) => page.getByTestId(`mobile-${name}-panel`);
  const titled = (text) => page.locator('header h1').getByText(text, { exact: true }).waitFor();
  const list = page.getByTestId('mobile-message-list');
  await list.getByText('Plain note').waitFor();
  await measure('narrow list');
  await list.getByText('Plain note').click();
  await panel('message').getByText('Second line').waitFor();
  await still(page);
  await measure('narrow message');

  await page.getByRole('button', { name: 'Mail', exact: true }).click();
  await page.getByRole('button', { name: 'Menu' }).click();
  const drawer = page.getByRole('dialog', { name: 'Menu' });
  await drawer.waitFor();
  await still(page);
  await measure('narrow drawer');
  await drawer.getByRole('button', { name: 'Settings' }).click();
  await titled('Settings');
  await still(page);
  await measure('narrow settings menu');
  const entry = (label) => panel('settings').getByRole('button', { name: new RegExp(`^${label}`) });
  const back = () => page.locator('header').getByRole('button', { name: '←' }).click();

  await entry('Accounts').click();
  await panel('settings-page').getByTestId('mobile-account-card').waitFor();
  await still(page);
  await measure('narrow accounts');
  await panel('settings-page').getByRole('button', { name: '✏️ Edit / Set Password' }).click();
  await panel('account-editor').getByLabel('Account Label').waitFor();
  await still(page);
  await measure('narrow account editor');
  await back();
  await back();
  await titled('Settings');

  await entry('Theme').click();
  await panel('settings-page').getByText('Saved', { exact: true }).waitFor();
  await still(page);
  await measure('narrow themes');
  await back();
  await entry('AI Assistant').click();
  await panel('settings-page').getByLabel('AI Provider').selectOption('ollama');
  await panel('settings-page').getByText('⚠️ Ollama only works on desktop. Use OpenAI for mobile.').waitFor();
  await still(page);
  await measure('narrow AI settings');
  await back();
  await entry('AI Sorting Rules').click();
  await still(page);
  await measure('narrow sorting');
  await back();
  await back();

  await page.getByRole('button', { name: 'Compose', exact: true }).click();
  const compose = page.getByRole('dialog', { name: 'New Message' });
  await compose.waitFor();
  await still(page);
  await measure('narrow compose');
  await compose.getByRole('button', { name: 'Close' }).click();
}

for (const [name, preset] of [['light', lightThemeDefaults], ['dark', darkThemeDefaults]]) {
  test(`every main screen reads at 3:1 or better under the ${name} preset`, { skip: skipWithoutMailServers() }, async () => {
    seedMail();
    await withPage({ prepare: (server) => prepare(server, preset) }, async (server, page) => {
      await page.goto(`${server.url}/index.html`);
      await page.waitForFunction(
        (count) => window.__standIn.log.length >= count && window.__standIn.unsettled() === 0,
        STARTUP_CALLS,
      );
      const { faults, measure } = measurer(page, name === 'dark');
      await walkDesktop(page, measure);
      await walkSettings(page, measure, preset);
      await walkNarrow(page, measure);
      assert.deepEqual(faults, []);
    });
  });
}
