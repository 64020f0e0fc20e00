import { afterEach, describe, expect, it } from 'vitest';
import i18n, { initI18n } from '../../i18n/index.js';
import { account, mountPage } from '../../test/page.jsx';
import { act, settle } from '../../test/render.js';

initI18n();

let page;
afterEach(async () => {
  await page?.view.unmount();
  page = undefined;
  await i18n.changeLanguage('en');
});

const root = () => page.view.container;
const buttons = (name) =>
  [...root().querySelectorAll('button')].filter((b) => b.title === name || b.getAttribute('aria-label') === name || b.textContent.trim() === name);
const button = (name) => buttons(name)[0];
const click = (element) => act(async () => element.click());
// Types into a controlled input as a user does.
async function type(input, value) {
  const proto = input instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const editor = () => root().querySelector('form');
// The input labelled `label` within the group named `group` (or the form).
function field(label, group) {
  const scope = group
    ? [...editor().querySelectorAll('[role="group"]')].find((g) => document.getElementById(g.getAttribute('aria-labelledby')).textContent === group)
    : editor();
  const labelElement = [...scope.querySelectorAll('label')].find((l) => l.textContent.startsWith(label));
  return labelElement.control ?? labelElement.querySelector('input');
}

async function openSettingsPage(accounts = []) {
  page = await mountPage({
    handlers: { accountList: () => ({ ok: true, message: 'x', accounts }) },
    state: { activeView: 'settings' },
  });
}

// Whole-page mounts: slow when every test file runs at once.
describe('the accounts tab and the editor', { timeout: 20000 }, () => {
  it('no accounts: the empty text; Add opens the defaults and Save waits for the fields and both passwords', async () => {
    await openSettingsPage();
    expect(root().textContent).toContain('No accounts configured. Click "Add Email Account" to get started.');
    await click(button('Add Email Account'));
    expect(editor().getAttribute('aria-label')).toBe('Add Email Account');
    expect(field('Account Label').value).toBe('Gmail');
    expect([field('Port', 'IMAP (Incoming)').value, field('Port', 'SMTP (Outgoing)').value]).toEqual(['993', '587']);
    expect([field('Use TLS', 'IMAP (Incoming)').checked, field('Use TLS', 'SMTP (Outgoing)').checked]).toEqual([true, true]);
    const save = button('Save');
    expect(save.title).toBe('Save account');
    for (const [label, group, value] of [
      ['Username', 'IMAP (Incoming)', 'me@example.test'],
      ['Username', 'SMTP (Outgoing)', 'me@example.test'],
      ['Password', 'IMAP (Incoming)', 'pw'],
    ]) {
      expect(save.disabled).toBe(true);
      await type(field(label, group), value);
    }
    expect(save.disabled).toBe(true);
    await type(field('Password', 'SMTP (Outgoing)'), 'spw');
    expect(save.disabled).toBe(false);
    // Every input has its label; password inputs are never filled in by the browser.
    for (const input of editor().querySelectorAll('input, textarea')) expect(input.labels.length).toBeGreaterThan(0);
    expect([...editor().querySelectorAll('input[type="password"]')].map((i) => [i.autocomplete, i.placeholder])).toEqual([
      ['new-password', ''],
      ['new-password', ''],
    ]);
  });

  it.each([
    ['IMAP (Incoming)', '', '993', false],
    ['SMTP (Outgoing)', '', '587', false],
    ['IMAP (Incoming)', '143', '143', false],
    ['IMAP (Incoming)', '0', '0', true],
    ['SMTP (Outgoing)', 'abc', 'abc', true],
  ])('%s port typed %j shows %j; Save disabled %s', async (group, text, shown, disabled) => {
    await openSettingsPage([account('a', 'A')]);
    await click(button('Edit account'));
    const port = field('Port', group);
    await type(port, text);
    expect(port.value).toBe(shown);
    expect(button('Save').disabled).toBe(disabled);
  });

  it('edit mode: passwords empty, with their hint and placeholder; cards name their buttons and disable the ends', async () => {
    await openSettingsPage([account('a', 'A'), account('b', 'B', 'b@x.test')]);
    const cards = root().querySelectorAll('[data-testid="account-card"]');
    expect([...cards].map((c) => c.textContent)).toEqual(['↑↓Aa@example.test • 127.0.0.1:993', '↑↓Bb@x.test • 127.0.0.1:993']);
    expect(buttons('Move up').map((b) => b.disabled)).toEqual([true, false]);
    expect(buttons('Move down').map((b) => b.disabled)).toEqual([false, true]);
    expect(buttons('Delete account')).toHaveLength(2);
    await click(buttons('Edit account')[1]);
    expect(editor().getAttribute('aria-label')).toBe('Edit Email Account');
    expect(field('Username', 'IMAP (Incoming)').value).toBe('b@x.test');
    const passwords = [...editor().querySelectorAll('input[type="password"]')];
    expect(passwords.map((p) => [p.value, p.placeholder, p.labels[0].textContent])).toEqual([
      ['', '(unchanged)', 'Password (leave blank to keep)'],
      ['', '(unchanged)', 'Password (leave blank to keep)'],
    ]);
    expect(button('Save').disabled).toBe(false);
  });

  it('a test result is announced in its colour; the delete dialog opens unticked and follows the tick', async () => {
    await openSettingsPage([account('a', 'A')]);
    page.bridge.calls.length = 0;
    await click(button('Edit account'));
    const result = () => editor().querySelectorAll('[aria-live="polite"]')[0];
    page.store.set({ imapTestResult: '✅ IMAP login successful' });
    await settle();
    expect([result().textContent, result().style.color]).toEqual(['✅ IMAP login successful', 'rgb(0, 170, 0)']);
    await click(button('Delete account'));
    const dialog = root().querySelector('[role="dialog"]');
    expect(dialog.textContent).toContain('Delete Account');
    const del = [...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Delete');
    expect(del.disabled).toBe(true);
    await click(dialog.querySelector('input[type="checkbox"]'));
    expect([page.store.get().deleteConfirmChecked, del.disabled]).toEqual([true, false]);
    await click([...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Cancel'));
    expect(root().querySelector('[role="dialog"]')).toBeNull();
    expect(page.bridge.calls.map((c) => c.name)).toEqual([]);
  });
});
