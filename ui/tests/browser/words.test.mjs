// Every screen speaks words, never text keys: a user walks the built page
// in Chromium (the stand-in host and the driver; mail answers scripted, as
// no server is needed to draw them), in English and in Spanish, desktop and
// narrow, without an account and with one, and at every stop the test reads
// what the screen shows (visible text, titles, placeholders, labels, the
// options of visible selects, and the texts of the web view's own boxes).
// A dotted key of the text tables anywhere fails the walk.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import en from '../../src/i18n/en.js';
import es from '../../src/i18n/es.js';
import { openedMessage, scriptedMailRules } from './mailboxSupport.mjs';
import { startTestServer } from './server.mjs';
import { installStandInHost, release } from './standInHost.mjs';
import { STARTUP_CALLS, storeAccounts, useBrowser, answerPageDialog } from './support.mjs';
import { swipeOn } from './narrowSupport.mjs';

const browser = useBrowser();
const TABLES = { en, es };

// The texts shown now that hold a dotted key of the tables ("nav.email",
// "settings.account.imap" …), each with where it stands.
const keysShown = (page) =>
  page.evaluate((groups) => {
    const key = new RegExp(`(?<![\\w@.-])(?:${groups.join('|')})(?:\\.[a-z0-9_]+)+(?![\\w-])`);
    const found = [];
    const note = (where, text) => {
      if (typeof text === 'string' && key.test(text)) found.push(`${where}: ${text.trim().slice(0, 80)}`);
    };
    // Drawn, and at least partly inside the window (the narrow layout's
    // panels that have slid away are drawn outside it).
    const shown = (element) => {
      if (!element.checkVisibility({ visibilityProperty: true })) return false;
      const box = element.getBoundingClientRect();
      return box.right > 0 && box.bottom > 0 && box.left < innerWidth && box.top < innerHeight;
    };
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.parentElement && shown(node.parentElement)) note('text', node.data);
    }
    for (const element of document.body.querySelectorAll('*')) {
      if (!shown(element)) continue;
      for (const name of ['title', 'placeholder', 'aria-label', 'alt']) note(name, element.getAttribute(name));
      if (element.localName === 'select') for (const option of element.options) note('option', option.textContent);
      if (element.localName === 'input' && element.type === 'button') note('button', element.value);
    }
    return found;
  }, Object.keys(en));

// The page with the stand-in host, in `lang`, its start-up answered.
async function walkPage({ lang, rules = {}, accounts = [] }, run) {
  const server = await startTestServer();
  const page = await browser().newPage({ viewport: { width: 1400, height: 650 }, hasTouch: true });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  // The web view's own boxes (the link prompt, confirmations) are read and
  // dismissed.
  const boxes = [];
  page.on('dialog', (dialog) => {
    boxes.push(dialog.message());
    dialog.dismiss().catch(() => {});
  });
  const faults = [];
  const stop = async (screen) => {
    for (const fault of await keysShown(page)) faults.push(`${lang} ${screen}: ${fault}`);
  };
  try {
    await installStandInHost(page, rules);
    assert.equal((await server.call('languageSet', { lang })).status, 'resolved');
    await storeAccounts(server, ...accounts);
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction(
      (count) => window.__standIn.log.length >= count && window.__standIn.unsettled() === 0,
      STARTUP_CALLS,
    );
    // The language stored above is the one drawn.
    // As the page looks texts up: a key without a text stands for itself.
    const T = (name) => name.split('.').reduce((node, part) => node?.[part], TABLES[lang]) ?? name;
    await page.getByRole('button', { name: T('actions.new_message') }).waitFor();
    await run(page, T, stop);
    for (const box of boxes) if (new RegExp(`^(?:${Object.keys(en).join('|')})\\.`).test(box)) faults.push(`${lang} box: ${box}`);
    if (errors.length) throw errors[0];
    assert.deepEqual(faults, []);
  } finally {
    await page.close();
    await server.close();
  }
}

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const exactly = (text) => new RegExp(`^${escaped(text)}$`);
const still = (page) => page.waitForFunction(() => document.getAnimations().length === 0);

async function openSettings(page, T) {
  await page.getByTitle(T('nav.account'), { exact: true }).click();
  await page.locator('#account-menu-popover').getByRole('button', { name: exactly(T('nav.settings')) }).click();
}

async function walkSettingsTabs(page, T, stop) {
  await stop('settings, accounts');
  for (const tab of ['theme', 'ai', 'sorting', 'vendors']) {
    await page.getByRole('button', { name: T(`settings.tabs.${tab}`), exact: true }).click();
    await stop(`settings, ${tab}`);
  }
  await page.getByRole('button', { name: T('settings.tabs.ai'), exact: true }).click();
  for (const provider of ['ollama', 'openai']) {
    await page.getByLabel(T('settings.ai.provider')).selectOption(provider);
    await stop(`settings, AI with ${provider}`);
  }
  await page.getByRole('button', { name: new RegExp(`^${escaped(T('actions.back_to'))}`) }).click();
}

async function walkCompose(page, T, stop) {
  await page.getByRole('button', { name: T('actions.new_message') }).click();
  const compose = page.getByRole('dialog', { name: T('mobile.new_message') });
  await compose.waitFor();
  await stop('compose');
  await compose.getByRole('button', { name: `🔗 ${T('email.insert_link')}` }).click();
  await page.locator('[data-page-dialog]').waitFor();
  await stop('compose, the link question');
  await answerPageDialog(page, T('actions.cancel'));
  await compose.getByRole('button', { name: T('actions.close') }).first().click();
  await compose.waitFor({ state: 'detached' });
}

async function walkAddressBook(page, T, stop) {
  await page.getByTitle(T('nav.address_book'), { exact: true }).click();
  await page.getByPlaceholder(T('contacts.search')).waitFor();
  await stop('address book');
  await page.getByRole('button', { name: T('contacts.add') }).click();
  await stop('address book, new contact');
  await page.keyboard.press('Escape');
}

async function walkNarrowSettings(page, T, stop, { account }) {
  const panel = (name) => page.getByTestId(`mobile-${name}-panel`);
  const back = () => page.locator('header').getByRole('button', { name: '←' }).click();
  await page.getByRole('button', { name: T('mobile.menu') }).click();
  const drawer = page.getByRole('dialog', { name: T('mobile.menu') });
  await drawer.waitFor();
  await still(page);
  await stop('narrow drawer');
  await drawer.getByRole('button', { name: T('nav.settings') }).click();
  await still(page);
  await stop('narrow settings menu');
  const entry = (label) => panel('settings').getByRole('button', { name: new RegExp(`^${escaped(label)}`) });
  await entry(T('settings.tabs.accounts')).click();
  await still(page);
  await stop('narrow accounts');
  if (account) {
    await panel('settings-page').getByRole('button', { name: new RegExp(escaped(T('mobile.edit_set_password'))) }).click();
    const editor = panel('account-editor');
    await editor.getByLabel(T('settings.account.account_label')).waitFor();
    await still(page);
    await stop('narrow account editor');
    await page.evaluate(() => window.__standIn.script('accountUpdate', { hold: true }));
    await editor.getByRole('button', { name: T('settings.account.save_account') }).click();
    await page.waitForFunction(() => window.__standIn.held().includes('accountUpdate'));
    await stop('narrow account editor, saving');
    await release(page, 'accountUpdate');
    await editor.getByText(`✅ ${T('actions.saved')}`).waitFor();
    await stop('narrow account editor, saved');
    await back();
  }
  await back();
  await entry(T('settings.tabs.ai')).click();
  const aiPage = panel('settings-page');
  for (const provider of ['ollama', 'openai']) {
    await aiPage.getByLabel(T('settings.ai.provider')).selectOption(provider);
    await still(page);
    await stop(`narrow AI settings with ${provider}`);
  }
  await back();
  await back();
  await page.getByRole('button', { name: T('actions.compose'), exact: true }).click();
  const compose = page.getByRole('dialog', { name: T('mobile.new_message') });
  await compose.waitFor();
  await still(page);
  await stop('narrow compose');
  await compose.getByRole('button', { name: T('actions.close') }).click();
}

const header = (uid, fields = {}) => ({
  uid,
  subject: `Subject ${uid}`,
  from: `Person ${uid} <p${uid}@example.org>`,
  date: 'Mon, 1 Jan 2024 10:00:00 +0000',
  seen: uid % 2 === 0,
  flagged: false,
  folder: 'INBOX',
  ...fields,
});
const HEADERS = [header(3), header(2), header(1)];
const MAIL_RULES = scriptedMailRules({
  headers: HEADERS,
  mailboxes: ['INBOX', 'Trash'],
  opened: openedMessage({ uid: 3, subject: 'Subject 3', from: 'Person 3 <p3@example.org>', raw_source: 'Subject: x\r\n\r\nHello', attachments: [{ partIndex: '2', filename: 'chart.png', sizeBytes: 2048 }] }),
});

for (const lang of ['en', 'es']) {
  describe(`every screen in ${lang === 'en' ? 'English' : 'Spanish'} shows words`, () => {
    test('without an account: the start, the account menu, settings, compose, the address book; then narrow', async () => {
      await walkPage({ lang }, async (page, T, stop) => {
        await stop('start');
        await page.getByTitle(T('nav.account'), { exact: true }).click();
        await page.locator('#account-menu-popover').waitFor();
        await stop('account menu');
        await page.keyboard.press('Escape');
        await openSettings(page, T);
        await walkSettingsTabs(page, T, stop);
        await walkCompose(page, T, stop);
        await walkAddressBook(page, T, stop);
        await page.setViewportSize({ width: 390, height: 844 });
        await page.getByRole('button', { name: T('mobile.menu') }).waitFor();
        await stop('narrow list');
        await walkNarrowSettings(page, T, stop, { account: false });
      });
    });

    test('with an account and mail: the list, a message, the toolbar in Trash, the confirmations; then narrow', async () => {
      await walkPage({ lang, rules: MAIL_RULES, accounts: [['Home', 'me@home.test']] }, async (page, T, stop) => {
        const rows = page.getByTestId('list-pane').locator('tr[role="row"]');
        await rows.first().waitFor();
        await stop('mail view');
        await rows.filter({ hasText: 'Subject 3' }).click();
        await page.getByTestId('plain-body').waitFor();
        await stop('message');
        await rows.filter({ hasText: 'Subject 2' }).getByRole('checkbox').check();
        await stop('mail view, a row ticked');
        await page.getByLabel('Email actions').selectOption('trash');
        await page.getByRole('button', { name: T('actions.cancel'), exact: true }).waitFor();
        await stop('trash confirmation');
        await page.getByRole('button', { name: T('actions.cancel'), exact: true }).click();
        await page.getByLabel('Email actions').selectOption('spam_unsubscribe');
        await page.getByText(T('unsubscribe.this_will')).waitFor();
        await stop('block and unsubscribe confirmation');
        await page.getByRole('button', { name: T('actions.cancel'), exact: true }).click();

        await page.getByRole('button', { name: 'Server' }).click();
        await page.getByTestId('server-mailboxes').getByRole('button', { name: 'Trash' }).click();
        await rows.filter({ hasText: 'Subject 1' }).getByRole('checkbox').check();
        await page.getByRole('toolbar').getByTitle(T('actions.delete_permanently')).waitFor();
        await stop('toolbar in Trash');
        await page.getByRole('toolbar').getByTitle(T('actions.delete_permanently')).click();
        await page.getByRole('dialog').getByRole('button', { name: T('delete.permanent_button') }).waitFor();
        await stop('permanent deletion');
        await page.getByRole('button', { name: T('actions.cancel'), exact: true }).click();
        await openSettings(page, T);
        await stop('settings with an account');
        await page.getByRole('button', { name: new RegExp(`^${escaped(T('actions.back_to'))}`) }).click();

        await page.setViewportSize({ width: 390, height: 844 });
        const list = page.getByTestId('mobile-message-list');
        await list.getByText('Subject 3').waitFor();
        await stop('narrow list');
        await page.evaluate(() => window.__standIn.script('imapFetchHeaders', { hold: true }));
        await swipeOn(page, list, 0, 90);
        await page.getByText(T('mobile.refreshing'), { exact: true }).waitFor();
        await stop('narrow list, refreshing');
        await release(page, 'imapFetchHeaders', MAIL_RULES.imapFetchHeaders);
        await page.getByText(T('mobile.refreshing'), { exact: true }).waitFor({ state: 'detached' });
        await page.waitForFunction(() => window.__standIn.unsettled() === 0);
        await list.getByText('Subject 3').click();
        await page.getByTestId('mobile-message-panel').getByText('Hello').waitFor();
        await still(page);
        await stop('narrow message');
        await page.getByRole('button', { name: T('mobile.mail'), exact: true }).click();
        await walkNarrowSettings(page, T, stop, { account: true });
      });
    });
  });
}
