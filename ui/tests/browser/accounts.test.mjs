// The account settings on the built page in Chromium, against the real back
// end and the test servers' Dovecot and SMTP server (loopback hosts only;
// no test saves or tests the default hosts). Statuses are read in the mail
// view just after Back, with the page clock paused.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openPage, pauseClock, statusLine, storeAccounts, style, useBrowser, withPage } from './support.mjs';

useBrowser();

const env = process.env;
const mailServers = env.VANTARO_MAIL_SERVERS === '1';
const skip = mailServers ? false : 'needs the mail test servers (scripts/test-servers.sh)';

const IMAP = { host: env.VANTARO_IMAP_HOST, port: env.VANTARO_IMAP_PORT, user: env.VANTARO_IMAP_USER, password: env.VANTARO_IMAP_PASSWORD };
const SMTP = { host: env.VANTARO_SMTP_HOST, port: env.VANTARO_SMTP_IMPLICIT_PORT, user: env.VANTARO_SMTP_USER, password: env.VANTARO_SMTP_PASSWORD };
// Nothing listens there.
const CLOSED_PORT = '9';

const GREEN = 'rgb(0, 170, 0)';
const RED = 'rgb(170, 0, 0)';

const accountButton = (page) => page.getByTitle(/^(Account|Cuenta)$/);
const editor = (page) => page.getByRole('form');
const section = (page, name) => editor(page).getByRole('group', { name });
const imap = (page) => section(page, 'IMAP (Incoming)');
const smtp = (page) => section(page, 'SMTP (Outgoing)');
const testRow = (page, name) => editor(page).getByRole('group', { name });
const result = (page, name) => testRow(page, name).locator('[aria-live="polite"]');
const saveButton = (page) => editor(page).getByRole('button', { name: 'Save', exact: true });

async function openSettings(page) {
  await accountButton(page).first().click();
  await page.locator('#account-menu-popover').getByRole('button', { name: /^(Settings|Configuración)$/ }).click();
}

async function back(page) {
  await page.getByRole('button', { name: /^(Back to|Volver a) / }).click();
}

async function fillServer(group, { host, port, user, password }) {
  await group.getByLabel('Host').fill(host);
  await group.getByLabel('Port').fill(port);
  await group.getByLabel('Username').fill(user);
  if (password !== undefined) await group.getByLabel('Password').fill(password);
}

// Runs one test with its command held, reads "Testing..." and then the
// answer; `rowName` is the test row, `command` the command it calls.
async function runTest(page, rowName, command) {
  await page.evaluate((name) => window.__standIn.script(name, { hold: true }), command);
  await testRow(page, rowName).getByRole('button', { name: 'Test' }).click();
  const shown = result(page, rowName);
  await page.waitForFunction((name) => window.__standIn.held().includes(name), command);
  assert.equal(await shown.innerText(), 'Testing...');
  assert.equal(await style(shown, 'color'), RED);
  await page.evaluate((name) => window.__standIn.release(name), command);
  await page.waitForFunction((el) => el.textContent !== 'Testing...', await shown.elementHandle());
  return { text: await shown.innerText(), colour: await style(shown, 'color') };
}

const lastCall = (page, name) =>
  page.evaluate((n) => window.__standIn.log.filter((call) => call.name === n).at(-1)?.args, name);

describe('account settings', { skip }, () => {
  test('add, the tests in both modes, edit, another tab; afterwards no password anywhere in the page', async () => {
    await withPage({}, async (server, page) => {
      await openPage(server, page);
      await pauseClock(page);
      await openSettings(page);
      await page.getByText('No accounts configured. Click "Add Email Account" to get started.').waitFor();
      await page.getByRole('button', { name: 'Add Email Account' }).click();
      assert.equal(await editor(page).getByLabel('Account Label').inputValue(), 'Gmail');
      assert.deepEqual(
        [await imap(page).getByLabel('Port').inputValue(), await smtp(page).getByLabel('Port').inputValue()],
        ['993', '587'],
      );
      assert.deepEqual([await imap(page).getByLabel('Use TLS').isChecked(), await smtp(page).getByLabel('Use TLS').isChecked()], [true, true]);

      await fillServer(imap(page), { ...IMAP, password: undefined });
      await fillServer(smtp(page), { ...SMTP, password: undefined });
      assert.equal(await saveButton(page).isDisabled(), true);
      await imap(page).getByLabel('Password').fill('wrong-password');
      assert.equal(await saveButton(page).isDisabled(), true);
      await smtp(page).getByLabel('Password').fill(SMTP.password);
      assert.equal(await saveButton(page).isDisabled(), false);

      // Tests with the typed values.
      const wrong = await runTest(page, 'Test Login', 'imapTestConnectDirect');
      assert.match(wrong.text, /^❌ IMAP login failed: /);
      assert.equal(wrong.colour, RED);
      await imap(page).getByLabel('Password').fill(IMAP.password);
      assert.deepEqual(await runTest(page, 'Test Login', 'imapTestConnectDirect'), { text: '✅ IMAP login successful', colour: GREEN });
      assert.deepEqual(await runTest(page, 'Test SMTP', 'smtpTestConnectDirect'), { text: `✅ SMTP OK (${SMTP.host}:465)`, colour: GREEN });
      await imap(page).getByLabel('Use TLS').uncheck();
      await smtp(page).getByLabel('Use TLS').uncheck();
      assert.equal((await runTest(page, 'Test Login', 'imapTestConnectDirect')).text, '❌ Non-TLS not supported in this build.');
      assert.equal((await runTest(page, 'Test SMTP', 'smtpTestConnectDirect')).text, 'Non-TLS SMTP not supported');
      await imap(page).getByLabel('Use TLS').check();
      await smtp(page).getByLabel('Use TLS').check();
      await editor(page).getByLabel('Account Label').fill('Alice');

      await saveButton(page).click();
      await editor(page).waitFor({ state: 'detached' });
      const card = page.getByTestId('account-card');
      assert.equal(await card.innerText(), `↑\n↓\nAlice\n${IMAP.user} • ${IMAP.host}:${IMAP.port}`);
      await back(page);
      assert.equal(await statusLine(page).innerText(), 'Status: Account saved');
      await accountButton(page).getByText('Alice').waitFor();

      // Editing: both passwords empty, the stored ones kept.
      await openSettings(page);
      await page.getByRole('button', { name: 'Edit account' }).click();
      for (const group of [imap(page), smtp(page)]) {
        const password = group.getByLabel('Password');
        assert.deepEqual([await password.inputValue(), await password.getAttribute('placeholder')], ['', '(unchanged)']);
        await group.getByText('(leave blank to keep)').waitFor();
      }
      await saveButton(page).click();
      await editor(page).waitFor({ state: 'detached' });
      await back(page);
      assert.equal(await statusLine(page).innerText(), 'Status: Account updated');

      await openSettings(page);
      await page.getByRole('button', { name: 'Edit account' }).click();
      await imap(page).getByLabel('Port').fill(CLOSED_PORT);
      assert.deepEqual(await runTest(page, 'Test Login', 'imapTestConnect'), { text: '✅ IMAP login successful', colour: GREEN });
      assert.equal(await runTest(page, 'Test SMTP', 'smtpTestConnect').then((r) => r.text), `✅ SMTP OK (${SMTP.host}:465)`);
      const accountId = (await lastCall(page, 'imapTestConnect')).accountId;
      assert.match(accountId, /^[0-9a-f-]{36}$/);
      // A typed password tests the form's values.
      await imap(page).getByLabel('Password').fill(IMAP.password);
      const typed = await runTest(page, 'Test Login', 'imapTestConnectDirect');
      assert.match(typed.text, /^❌ IMAP connect failed: /);
      assert.equal((await lastCall(page, 'imapTestConnectDirect')).port, Number(CLOSED_PORT));

      // Another tab closes the editor; opening it again refills it.
      await page.getByTestId('settings-nav').getByRole('button', { name: 'Theme' }).click();
      await editor(page).waitFor({ state: 'detached' });
      await page.getByTestId('settings-nav').getByRole('button', { name: 'Accounts' }).click();
      await page.getByRole('button', { name: 'Edit account' }).click();
      assert.equal(await imap(page).getByLabel('Port').inputValue(), IMAP.port);
      assert.equal(await imap(page).getByLabel('Password').inputValue(), '');
      assert.equal(await result(page, 'Test Login').innerText(), '');

      // No password left in the page, its storage or its cookies.
      const html = await page.content();
      const values = await page.evaluate(() => [...document.querySelectorAll('input, textarea')].map((el) => el.value).join('\n'));
      for (const secret of [IMAP.password, SMTP.password, 'wrong-password']) {
        assert.ok(!html.includes(secret) && !values.includes(secret), `${secret} is still in the page`);
      }
      assert.deepEqual(
        await page.evaluate(async () => ({
          local: localStorage.length,
          session: sessionStorage.length,
          databases: (await indexedDB.databases()).length,
          cookie: document.cookie,
        })),
        { local: 0, session: 0, databases: 0, cookie: '' },
      );
      assert.deepEqual(await page.context().cookies(), []);
    });
  });

  test("Test Login's answer is brought into view when the button stands at the panel's lower edge", async () => {
    await withPage({ viewport: { width: 1400, height: 650 } }, async (server, page) => {
      await openPage(server, page);
      await openSettings(page);
      await page.getByRole('button', { name: 'Add Email Account' }).click();
      await fillServer(imap(page), { ...IMAP, password: 'wrong-password' });
      // The form scrolled so that the Test button is the last thing seen.
      const button = testRow(page, 'Test Login').getByRole('button', { name: 'Test' });
      await button.evaluate((element) => {
        const form = element.closest('form');
        form.scrollTop += element.getBoundingClientRect().bottom - form.getBoundingClientRect().bottom;
      });
      await button.dispatchEvent('click');
      const shown = result(page, 'Test Login');
      await page.waitForFunction((el) => /IMAP login failed/.test(el.textContent), await shown.elementHandle(), { timeout: 30000 });
      const inView = await shown.evaluate((element) => {
        const box = element.getBoundingClientRect();
        const form = element.closest('form').getBoundingClientRect();
        return box.top >= form.top && box.bottom <= form.bottom;
      });
      assert.equal(inView, true);
    });
  });

  test('three accounts: moves and their order after a reload; deletion, its dialog and its Spanish texts', async () => {
    const prepare = (s) => storeAccounts(s, ['A', 'a@example.test'], ['B', 'b@example.test'], ['C', 'c@example.test']);
    await withPage({ prepare }, async (server, page) => {
      await openPage(server, page);
      // No timer of the mail view runs from here on.
      await pauseClock(page);
      await openSettings(page);
      const cards = page.getByTestId('account-card');
      const labels = async () => (await cards.allInnerTexts()).map((text) => text.split('\n')[2]);
      assert.deepEqual(await labels(), ['A', 'B', 'C']);
      const up = page.getByRole('button', { name: 'Move up' });
      const down = page.getByRole('button', { name: 'Move down' });
      assert.deepEqual([await up.first().isDisabled(), await down.last().isDisabled()], [true, true]);
      assert.deepEqual([await up.nth(1).isDisabled(), await down.first().isDisabled()], [false, false]);
      await down.first().click();
      assert.deepEqual(await labels(), ['B', 'A', 'C']);
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      await back(page);
      assert.equal(await statusLine(page).innerText(), 'Status: Accounts reordered');

      await page.reload();
      await page.getByRole('img', { name: 'Vantaro' }).waitFor();
      await pauseClock(page);
      await accountButton(page).getByText('B').waitFor();
      await openSettings(page);
      assert.deepEqual(await labels(), ['B', 'A', 'C']);

      // Deleting the active account B makes A active.
      const dialog = page.getByRole('dialog', { name: 'Delete Account' });
      await page.getByRole('button', { name: 'Delete account' }).first().click();
      const del = dialog.getByRole('button', { name: 'Delete', exact: true });
      assert.deepEqual([await del.isDisabled(), await style(del, 'opacity')], [true, '0.6']);
      // It names the account it deletes.
      assert.equal(await dialog.getByTestId('account-delete-name').innerText(), 'Account: B (b@example.test)');
      await dialog.getByLabel('I confirm deletion of all account records from the database').check();
      assert.deepEqual([await del.isDisabled(), await style(del, 'backgroundColor')], [false, 'rgb(220, 38, 38)']);
      await del.click();
      await dialog.waitFor({ state: 'detached' });
      await page.getByRole('button', { name: 'Back to A' }).waitFor();
      assert.deepEqual(await labels(), ['A', 'C']);

      // Escape answers Cancel, and a press on the backdrop closes the
      // dialog too; the next opening starts unticked.
      await page.getByRole('button', { name: 'Delete account' }).first().click();
      await dialog.getByRole('checkbox').check();
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      assert.deepEqual(await labels(), ['A', 'C']);
      await page.getByRole('button', { name: 'Delete account' }).first().click();
      await dialog.getByRole('checkbox').check();
      await page.mouse.move(5, 5);
      await page.mouse.down();
      await dialog.waitFor({ state: 'detached' });
      await page.mouse.up();
      await page.getByRole('button', { name: 'Delete account' }).first().click();
      assert.equal(await dialog.getByRole('checkbox').isChecked(), false);
      await dialog.getByRole('button', { name: 'Cancel' }).click();

      // In Spanish.
      await page.getByLabel('Language').selectOption('es');
      await page.getByRole('button', { name: 'Eliminar la cuenta' }).first().click();
      const spanish = page.getByRole('dialog', { name: 'Eliminar cuenta' });
      await spanish
        .getByText('¿Está seguro de que desea eliminar esta cuenta? Esto eliminará todos los datos de la cuenta de la base de datos.')
        .waitFor();
      await spanish.getByLabel('Confirmo la eliminación de todos los registros de la cuenta de la base de datos').check();
      assert.deepEqual(await spanish.getByRole('button').allInnerTexts(), ['✖', 'Cancelar', 'Eliminar']);
      assert.equal(await spanish.getByRole('button', { name: '✖' }).getAttribute('title'), 'Cerrar');
      await spanish.getByRole('button', { name: 'Eliminar', exact: true }).click();
      await spanish.waitFor({ state: 'detached' });
      // The dialog closes before the list is loaded again: the deleted
      // card leaves only then.
      await cards.nth(1).waitFor({ state: 'detached' });
      assert.deepEqual(await labels(), ['C']);
      await page.getByRole('button', { name: 'Eliminar la cuenta' }).click();
      await spanish.getByRole('checkbox').check();
      await spanish.getByRole('button', { name: 'Eliminar', exact: true }).click();
      await page
        .getByText('No hay cuentas configuradas. Haga clic en "Añadir cuenta de correo" para empezar.')
        .waitFor();
      await back(page);
      await accountButton(page).getByText('Cuenta', { exact: true }).waitFor();
      const { value } = await server.call('accountList', {});
      assert.deepEqual(value.accounts, []);
    });
  });
});
