// Dialogs hold the keyboard, in the built page in Chromium with the
// stand-in host and the driver: the compose window (new, reply, forward),
// the address book and the confirmations take the focus when they open,
// keep Tab and Shift+Tab inside while open, and hand the focus back to the
// control that opened them when they close. The user clicks and types.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openedMessage, scriptedHeaders, scriptedMailRules } from './mailboxSupport.mjs';
import { openPage, storeAccounts, useBrowser, withPage } from './support.mjs';

useBrowser();

const HEADERS = scriptedHeaders(2, { seenEvery: 1000 });
const rules = {
  ...scriptedMailRules({
    headers: HEADERS,
    mailboxes: ['INBOX', 'Trash'],
    opened: openedMessage({ uid: 2, subject: 'Subject number 2', from: 'Sender 2 <sender2@example.org>' }),
  }),
  spamAndUnsubscribe: { value: { ok: false, message: 'Message not found in cache' } },
};

const isFocused = (locator) => locator.evaluate((element) => element === document.activeElement);
const focusInside = (dialog) => dialog.evaluate((element) => element.contains(document.activeElement));

// Tab and Shift+Tab, each pressed more often than the dialog has stops,
// never leave it; a whole round of Tab comes back to where it began.
async function keepsTheKeyboard(page, dialog, label) {
  const focusedText = () => page.evaluate(() => document.activeElement.outerHTML.slice(0, 120));
  const start = await focusedText();
  const round = [];
  for (let press = 0; press < 30; press += 1) {
    await page.keyboard.press('Tab');
    assert.ok(await focusInside(dialog), `${label}: Tab ${press + 1} left the dialog for ${await focusedText()}`);
    round.push(await focusedText());
  }
  assert.ok(round.includes(start), `${label}: Tab never came back to ${start}`);
  for (let press = 0; press < 30; press += 1) {
    await page.keyboard.press('Shift+Tab');
    assert.ok(await focusInside(dialog), `${label}: Shift+Tab ${press + 1} left the dialog for ${await focusedText()}`);
  }
}

async function openMail(server, page) {
  await openPage(server, page, { settled: false });
  await page.getByTestId('list-pane').getByText('Subject number 2').waitFor();
  await page.waitForFunction(() => window.__standIn.unsettled() === 0);
}

const prepare = (server) => storeAccounts(server, ['Home', 'me@home.test']);

describe('dialogs take the keyboard', () => {
  test('the compose window, new, reply and forward, and the address book', async () => {
    await withPage({ rules, prepare }, async (server, page) => {
      await openMail(server, page);
      const compose = page.getByRole('dialog', { name: 'New Message' });

      const newMessage = page.getByRole('button', { name: 'New Message' });
      await newMessage.click();
      await compose.waitFor();
      assert.ok(await isFocused(compose.getByPlaceholder('recipient@example.com')), 'New Message: the To field has the focus');
      await keepsTheKeyboard(page, compose, 'new message');
      await compose.getByRole('button', { name: 'Cancel' }).click();
      await compose.waitFor({ state: 'detached' });
      assert.ok(await isFocused(newMessage), 'the focus is back on New Message');

      await page.getByTestId('list-pane').getByText('Subject number 2').click();
      const actions = page.getByLabel('Email actions');
      for (const choice of ['reply', 'forward']) {
        await actions.focus();
        await actions.selectOption(choice);
        await compose.waitFor();
        assert.ok(await isFocused(compose.getByPlaceholder('recipient@example.com')), `${choice}: the To field has the focus`);
        await keepsTheKeyboard(page, compose, choice);
        await compose.getByRole('button', { name: 'Close' }).first().click();
        await compose.waitFor({ state: 'detached' });
        assert.ok(await isFocused(actions), `${choice}: the focus is back on the actions menu`);
      }

      const addressBookButton = page.getByRole('button', { name: 'Address Book', exact: true });
      await addressBookButton.click();
      const book = page.getByRole('dialog').filter({ has: page.getByPlaceholder('Search contacts...') });
      await book.waitFor();
      assert.ok(await isFocused(book.getByPlaceholder('Search contacts...')), 'the search field has the focus');
      await keepsTheKeyboard(page, book, 'address book');
      await book.getByRole('button', { name: 'Close' }).first().click();
      await book.waitFor({ state: 'detached' });
      assert.ok(await isFocused(addressBookButton), 'the focus is back on Address Book');
    });
  });

  test('every confirmation: Trash, Block & Unsubscribe and its result, permanent deletion, account deletion', async () => {
    await withPage({ rules, prepare }, async (server, page) => {
      await openMail(server, page);
      await page.getByTestId('list-pane').getByText('Subject number 2').click();
      const actions = page.getByLabel('Email actions');
      const dialog = page.getByRole('dialog');

      await actions.focus();
      await actions.selectOption('trash');
      await dialog.waitFor();
      assert.ok(await isFocused(dialog.getByRole('button', { name: 'Cancel' })), 'Trash: Cancel has the focus');
      await keepsTheKeyboard(page, dialog, 'trash');
      await dialog.getByRole('button', { name: 'Cancel' }).click();
      assert.ok(await isFocused(actions), 'Trash: the focus is back on the actions menu');

      await actions.focus();
      await actions.selectOption('spam_unsubscribe');
      await dialog.waitFor();
      assert.ok(await focusInside(dialog), 'Block & Unsubscribe has the focus');
      await keepsTheKeyboard(page, dialog, 'block and unsubscribe');
      await dialog.getByRole('button', { name: 'Cancel' }).click();
      assert.ok(await isFocused(actions), 'Block & Unsubscribe: the focus is back on the actions menu');

      await actions.focus();
      await actions.selectOption('spam_unsubscribe');
      await dialog.getByRole('button', { name: 'Unsubscribe & Block' }).click();
      const result = page.getByRole('dialog', { name: 'Unsubscribe Result' });
      await result.waitFor();
      assert.ok(await isFocused(result.getByRole('button', { name: 'Close' })), 'the result: Close has the focus');
      await keepsTheKeyboard(page, result, 'unsubscribe result');
      await result.getByRole('button', { name: 'Close' }).click();
      await result.waitFor({ state: 'detached' });

      await page.getByRole('button', { name: 'Server' }).click();
      await page.getByTestId('server-mailboxes').getByRole('button', { name: 'Trash' }).click();
      await page.getByTestId('list-pane').getByText('Subject number 1').waitFor();
      await page.getByTestId('list-pane').locator('tr[role="row"]').first().getByRole('checkbox').check();
      const permanent = page.getByRole('toolbar').getByTitle('Delete permanently');
      await permanent.click();
      await dialog.waitFor();
      assert.ok(await isFocused(dialog.getByRole('button', { name: 'Cancel' })), 'permanent deletion: Cancel has the focus');
      await keepsTheKeyboard(page, dialog, 'permanent deletion');
      await dialog.getByRole('button', { name: 'Cancel' }).click();
      assert.ok(await isFocused(permanent), 'permanent deletion: the focus is back on its button');

      await page.getByTitle('Account', { exact: true }).click();
      await page.locator('#account-menu-popover').getByRole('button', { name: 'Settings', exact: true }).click();
      const remove = page.getByRole('button', { name: 'Delete account' }).first();
      await remove.click();
      await dialog.waitFor();
      assert.ok(await isFocused(dialog.getByRole('checkbox')), 'account deletion: the tick box has the focus');
      await keepsTheKeyboard(page, dialog, 'account deletion');
      await dialog.getByRole('button', { name: 'Cancel' }).click();
      assert.ok(await isFocused(remove), 'account deletion: the focus is back on Delete account');
    });
  });
});
