// The compose windows in Chromium with the stand-in host against the real
// back end: the new message with its signature, formatting, sending through
// the test servers, a refused send, address suggestions on a controlled
// clock, a click on Cc past an open suggestion list and a To of two
// contacts read back by the SMTP server, reply, reply all and forward, a
// quoted HTML body that loads nothing, mail links, and the AI rewrite
// against a loopback AI stand-in.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import {
  aiStandIn,
  callsOf,
  COMPOSE_USER,
  countingServer,
  headerOf,
  mailServers,
  mountHarness,
  partOf,
  spooled,
  sharedServers,
  storeSendingAccount,
  withNewPage,
  until,
} from './composeSupport.mjs';
import { openPage, statusLine, useBrowser, answerPageDialog } from './support.mjs';

const browser = useBrowser();
let pageAccount;
let harnessAccount;
const servers = sharedServers(async (s) => {
  pageAccount = await storeSendingAccount(s.page, { signature: 'Carol\nExample & Co' });
  harnessAccount = await storeSendingAccount(s.harness);
});

const needsMail = mailServers() ? false : 'the mail test servers are not running (scripts/test-servers.sh)';
const editor = (page) => page.getByTestId('compose-editor');
const dialogWindow = (page) => page.getByRole('dialog');
const field = (page, label) => page.getByLabel(label, { exact: true });

// Fails the test on any of the web view's own script boxes: the page asks
// in dialogs of its own.
function refuseScriptBoxes(page) {
  const seen = [];
  page.on('dialog', (dialog) => {
    seen.push({ type: dialog.type(), message: dialog.message() });
    dialog.dismiss();
  });
  return seen;
}

// Attaches a file of `size` bytes written to disk: the browser reads it
// itself (a buffer this large would cross the DevTools channel in pieces).
async function attachFromDisk(page, input, name, size) {
  const folder = mkdtempSync(path.join(tmpdir(), 'vantaro-attach-'));
  const file = path.join(folder, name);
  writeFileSync(file, Buffer.alloc(size, 7));
  try {
    await input.setInputFiles(file);
    await page.getByText(`📎 ${name}`).waitFor();
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The status once the send has been answered.
async function sentStatus(page) {
  await until(page, () => !/Sending email/.test(document.querySelector('[role="status"]')?.textContent ?? 'Sending email'), undefined, 30000);
  return statusLine(page).textContent();
}

describe('desktop compose window', () => {
  test('New Message holds the signature; bold, list and link; the typed lines go out as sent', { skip: needsMail }, async () => {
    const token = randomUUID().replaceAll('-', '');
    await withNewPage(browser, {}, async (page) => {
      const server = servers.page;
      const account = pageAccount;
      const boxes = refuseScriptBoxes(page);
      await openPage(server, page);
      await page.getByTestId('new-message').click();
      await until(page, () => document.querySelector('[data-testid="compose-editor"]')?.innerHTML === '<div>Carol<br>Example &amp; Co</div><br><br>');
      const send = page.getByRole('button', { name: 'Send', exact: true });
      assert.equal(await send.isDisabled(), true);
      await field(page, 'To:').fill(`bob+${token}@example.test`);
      await field(page, 'Cc:').fill(`cat+${token}@example.test`);
      await field(page, 'Subject:').fill('Plans for June');
      await editor(page).click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type('Hello ');
      await page.getByRole('button', { name: 'Bold' }).click();
      await page.keyboard.type('team');
      await until(page, () => document.querySelector('[aria-label="Bold"]')?.getAttribute('aria-pressed') === 'true');
      await page.getByRole('button', { name: 'Bold' }).click();
      await page.keyboard.press('Enter');
      await page.getByRole('button', { name: 'Bulleted list' }).click();
      await page.keyboard.type('first point');
      await page.keyboard.press('Enter');
      await page.keyboard.type('see ');
      await page.getByRole('button', { name: /Insert Link/ }).click();
      assert.equal((await answerPageDialog(page, 'OK', { text: 'https://example.test/docs' })).title, 'Link URL:');
      assert.deepEqual(boxes, []);
      const html = await editor(page).evaluate((e) => e.innerHTML);
      assert.match(html, /<b>team<\/b>/);
      assert.match(html, /<ul><li>first point<\/li><li>see <a href="https:\/\/example.test\/docs">https:\/\/example.test\/docs<\/a><\/li><\/ul>/);
      await send.click();
      assert.match(await sentStatus(page), /^Status: Email sent successfully and saved to Sent/);
      const [args] = await callsOf(page, 'smtpSendEmail');
      assert.deepEqual(args, {
        accountId: account.id,
        to: `bob+${token}@example.test`,
        cc: `cat+${token}@example.test`,
        bcc: null,
        replyTo: null,
        inReplyTo: null,
        references: null,
        subject: 'Plans for June',
        bodyText: 'Carol\nExample & Co\n\nHello team\nfirst point\nsee https://example.test/docs',
        bodyHtml: html.trim(),
        attachments: [],
      });
      assert.equal(await dialogWindow(page).count(), 0);
      const [raw] = spooled(token);
      assert.equal(headerOf(raw, 'To'), `bob+${token}@example.test`);
      assert.equal(headerOf(raw, 'Cc'), `cat+${token}@example.test`);
      assert.equal(headerOf(raw, 'Subject'), 'Plans for June');
    });
  });

  test('a send on an account without Sent is told as sent and closes the window; a copy that cannot be stored is told apart', { skip: needsMail }, async () => {
    const user = 'fresh-page@example.test';
    const doveadm = (...args) => execFileSync('doveadm', ['-c', process.env.VANTARO_DOVECOT_CONF, ...args]).toString();
    for (const name of doveadm('mailbox', 'list', '-u', user).split('\n')) {
      if (name !== '' && name !== 'INBOX') doveadm('mailbox', 'delete', '-u', user, '-s', name);
    }
    const server = servers.harness;
    const stored = await storeSendingAccount(server, { user });
    const noCopy = await storeSendingAccount(server, { user, password: 'wrong-password' });
    for (const account of [stored, noCopy]) {
      await withNewPage(browser, {}, async (page) => {
        const boxes = refuseScriptBoxes(page);
        await mountHarness(server, page, { state: { accounts: [account], activeAccountId: account.id } });
        await page.getByRole('button', { name: 'Start new message' }).click();
        await field(page, 'To:').fill(`bob+${randomUUID()}@example.test`);
        await editor(page).click();
        await page.keyboard.type('Sent once');
        await page.getByRole('button', { name: 'Send', exact: true }).click();
        await until(page, () => window.__harness.state().composeSending === false && window.__standIn.unsettled() === 0, undefined, 30000);
        assert.equal(await editor(page).count(), 0);
        assert.equal(await page.evaluate(() => window.__harness.state().composeOpen), false);
        if (account === stored) {
          assert.match(await page.evaluate(() => window.__harness.state().statusText), /^Email sent successfully and saved to Sent \(.*IMAP folder Sent\)$/);
          assert.ok(doveadm('mailbox', 'list', '-u', user).split('\n').includes('Sent'));
        } else {
          assert.equal(await page.evaluate(() => window.__harness.state().statusText), 'Message sent.');
          const notice = await answerPageDialog(page, 'OK');
          assert.equal(notice.title, 'The message was sent');
          assert.match(notice.message, /^No copy was saved in Sent: IMAP login failed/);
        }
        assert.deepEqual(boxes, []);
      });
    }
  });

  test('Enter starts a block and Shift+Enter a line: both reach the sent HTML and text as breaks', { skip: needsMail }, async () => {
    const token = randomUUID().replaceAll('-', '');
    await withNewPage(browser, {}, async (page) => {
      await openPage(servers.page, page);
      await page.getByTestId('new-message').click();
      await until(page, () => document.querySelector('[data-testid="compose-editor"]')?.innerHTML.startsWith('<div>Carol'));
      await field(page, 'To:').fill(`dan+${token}@example.test`);
      await field(page, 'Subject:').fill('Lines');
      await editor(page).click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type('Line one');
      await page.keyboard.press('Enter');
      await page.keyboard.type('Line two');
      await page.keyboard.press('Shift+Enter');
      await page.keyboard.type('Line three');
      assert.equal(await editor(page).innerText(), 'Carol\nExample & Co\n\nLine one\nLine two\nLine three');
      await page.getByRole('button', { name: 'Send', exact: true }).click();
      assert.match(await sentStatus(page), /^Status: Email sent successfully/);
      const [args] = await callsOf(page, 'smtpSendEmail');
      assert.match(args.bodyHtml, /Line one<div>Line two<br>Line three<\/div>$/);
      assert.equal(args.bodyHtml.includes('\n'), false, args.bodyHtml);
      assert.equal(args.bodyText, 'Carol\nExample & Co\n\nLine one\nLine two\nLine three');
      const [raw] = spooled(token);
      assert.match(partOf(raw, 'text/html'), /Line one<div>Line two<br>Line three<\/div>/);
      assert.match(partOf(raw, 'text/plain'), /Line one\r\nLine two\r\nLine three/);
    });
  });

  test('a refused send keeps the window, the fields and the chips and shows the alert; closing drops the chips', async () => {
    await withNewPage(browser, {}, async (page) => {
      const server = servers.harness;
      const account = harnessAccount;
      const boxes = refuseScriptBoxes(page);
      await mountHarness(server, page, { state: { accounts: [account], activeAccountId: account.id } });
      await page.getByRole('button', { name: 'Start new message' }).click();
      await field(page, 'To:').fill('a@example.test, b@');
      await editor(page).click();
      await page.keyboard.type('Two lines\nhere');
      await page.getByTestId('compose-file-input').setInputFiles([
        { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hi') },
        { name: 'empty.bin', mimeType: '', buffer: Buffer.alloc(0) },
      ]);
      await page.getByText('📎 empty.bin').waitFor();
      await page.getByText('📎 notes.txt').waitFor();
      await page.getByRole('button', { name: 'Send', exact: true }).click();
      await until(page, () => window.__harness.state().composeSending === false && window.__standIn.unsettled() === 0);
      const [args] = await callsOf(page, 'smtpSendEmail');
      assert.deepEqual(
        [...args.attachments].sort((a, b) => a.filename.localeCompare(b.filename)),
        [
          { filename: 'empty.bin', mime: 'application/octet-stream', base64: '' },
          { filename: 'notes.txt', mime: 'text/plain', base64: 'aGk=' },
        ],
      );
      assert.equal(args.bodyText, 'Two lines\nhere');
      const status = await page.evaluate(() => window.__harness.state().statusText);
      assert.equal(status, 'Invalid recipient address: b@');
      assert.deepEqual(await answerPageDialog(page, 'OK'), { kind: 'notice', title: 'The message was not sent', message: `Send failed: ${status}` });
      assert.deepEqual(boxes, []);
      assert.equal(await field(page, 'To:').inputValue(), 'a@example.test, b@');
      await page.getByRole('button', { name: 'Remove attachment empty.bin' }).click();
      assert.equal(await page.getByText(/^📎 /).count(), 1);
      // What was typed is dropped only once the user says so.
      await page.getByRole('button', { name: 'Cancel' }).click();
      assert.equal((await answerPageDialog(page, 'Cancel')).title, 'Discard this message?');
      assert.equal(await field(page, 'To:').inputValue(), 'a@example.test, b@');
      await page.getByRole('button', { name: 'Cancel' }).click();
      await answerPageDialog(page, 'Discard');
      assert.equal(await dialogWindow(page).count(), 0);
      await page.getByRole('button', { name: 'Start new message' }).click();
      await editor(page).waitFor();
      assert.equal(await page.getByText(/^📎 /).count(), 0);
      // A mouse-down on the dimmed backdrop never closes the window by
      // itself; Cancel closes a window holding nothing typed at once.
      await page.mouse.move(3, 3);
      await page.mouse.down();
      await page.mouse.up();
      assert.equal(await dialogWindow(page).count(), 1);
      await page.getByRole('button', { name: 'Cancel' }).click();
      assert.equal(await dialogWindow(page).count(), 0);
    });
  });

  test("attachments that pass the SMTP server's announced size are warned of in the window", { skip: needsMail }, async () => {
    await withNewPage(browser, {}, async (page) => {
      await mountHarness(servers.harness, page, { state: { accounts: [harnessAccount], activeAccountId: harnessAccount.id } });
      await page.getByRole('button', { name: 'Start new message' }).click();
      const input = page.getByTestId('compose-file-input');
      await input.setInputFiles([{ name: 'small.txt', mimeType: 'text/plain', buffer: Buffer.from('hi') }]);
      await page.getByText('📎 small.txt').waitFor();
      await until(page, () => window.__standIn.unsettled() === 0);
      assert.deepEqual((await callsOf(page, 'smtpSizeLimit')).length, 1);
      const warning = page.getByTestId('attachments-over-server-limit');
      assert.equal(await warning.count(), 0);
      // The test SMTP server announces SIZE 33554432: 24 MiB goes out as about 32.4 MiB.
      await attachFromDisk(page, input, 'big.bin', 24 * 1024 * 1024);
      await warning.waitFor();
      assert.match(await warning.innerText(), /^Together the attachments come to 32\.\d MiB as sent, more than the 32 MiB the mail server takes/);
      assert.equal((await callsOf(page, 'smtpSizeLimit')).length, 1);
      await page.getByRole('button', { name: 'Remove attachment big.bin' }).click();
      assert.equal(await warning.count(), 0);
    });
  });

  test('attachments hold 25 MB together: one byte more is refused with its name and nothing is lost', async () => {
    await withNewPage(browser, {}, async (page) => {
      await mountHarness(servers.harness, page, { state: {} });
      await page.getByRole('button', { name: 'Start new message' }).click();
      const input = page.getByTestId('compose-file-input');
      await attachFromDisk(page, input, 'full.bin', 25 * 1024 * 1024);
      await input.setInputFiles([{ name: 'one.bin', mimeType: '', buffer: Buffer.from('x') }]);
      await until(page, () => window.__harness.state().statusText.startsWith('Attachment'));
      assert.equal(
        await page.evaluate(() => window.__harness.state().statusText),
        'Attachment not added: one.bin would exceed 25 MB',
      );
      assert.deepEqual(await page.getByText(/^📎 /).allInnerTexts(), ['📎 full.bin']);
      // The refusal is told in the window itself, not only in the status
      // line behind it.
      const told = dialogWindow(page).getByRole('alert');
      assert.equal(await told.innerText(), 'Not attached: one.bin. Attachments may hold 25 MB together.');
      assert.ok(await told.isVisible());
      // With room made, the same file is taken.
      await page.getByRole('button', { name: 'Remove attachment full.bin' }).click();
      await input.setInputFiles([{ name: 'one.bin', mimeType: '', buffer: Buffer.from('x') }]);
      await page.getByText('📎 one.bin').waitFor();
      assert.equal(await told.count(), 0);
      assert.equal(await page.getByText(/^📎 /).count(), 1);
    });
  });

  test('"al, an" proposes the contact whose name holds an; the list closes 150 ms after blur', async () => {
    const contacts = [
      { id: '1', first_name: 'Ann', last_name: 'Lee', business_name: '', email: 'ann@example.test', phone: '', folder: '' },
      { id: '2', first_name: 'Albert', last_name: '', business_name: '', email: 'al@example.test', phone: '', folder: '' },
    ];
    await withNewPage(browser, {}, async (page) => {
      const server = servers.harness;
      await mountHarness(server, page, { state: { contacts } });
      await page.getByRole('button', { name: 'Start new message' }).click();
      const to = field(page, 'To:');
      await to.fill('al, an');
      const options = page.getByRole('listbox').getByRole('option');
      assert.deepEqual(await options.allInnerTexts(), ['Ann Lee ann@example.test']);
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
      await field(page, 'Subject:').focus();
      await page.clock.runFor(149);
      assert.equal(await options.count(), 1);
      await page.clock.runFor(1);
      assert.equal(await options.count(), 0);
      await to.fill('al, ann');
      await options.first().dispatchEvent('mousedown');
      assert.equal(await to.inputValue(), 'al, Ann Lee <ann@example.test>');
      await to.fill('x, AL');
      assert.deepEqual(await options.allInnerTexts(), ['Albert al@example.test']);
      await to.press('ArrowDown');
      await to.press('Enter');
      assert.equal(await to.inputValue(), 'x, Albert <al@example.test>');
      await to.fill('ann');
      await to.press('Escape');
      assert.equal(await options.count(), 0);
    });
  });
});

describe('several recipients', () => {
  test('a click on Cc while To suggests reaches Cc; two contacts chosen in To both receive the mail', { skip: needsMail }, async () => {
    const token = randomUUID().replaceAll('-', '');
    const contact = (id, first, email) => ({ id, first_name: first, last_name: '', business_name: '', email, phone: '', folder: '' });
    const contacts = [contact('1', 'Ann', `ann+${token}@example.test`), contact('2', 'Bob', `bob+${token}@example.test`)];
    await withNewPage(browser, {}, async (page) => {
      const account = harnessAccount;
      await mountHarness(servers.harness, page, { state: { accounts: [account], activeAccountId: account.id, contacts } });
      await page.getByRole('button', { name: 'Start new message' }).click();
      const to = field(page, 'To:');
      const cc = field(page, 'Cc:');
      const options = page.getByRole('listbox').getByRole('option');
      await to.fill('e');
      assert.equal(await options.count(), 2);
      // The click lands where Cc is drawn while the list is open.
      const { x, y, width, height } = await cc.boundingBox();
      await page.mouse.click(x + width / 2, y + height / 2);
      await page.keyboard.type('x');
      assert.deepEqual([await to.inputValue(), await cc.inputValue()], ['e', 'x']);
      await cc.fill('');

      await to.fill('an');
      await options.first().click();
      await to.press('End');
      await to.pressSequentially(', bo');
      await options.first().click();
      assert.equal(await to.inputValue(), `Ann <ann+${token}@example.test>, Bob <bob+${token}@example.test>`);
      await field(page, 'Subject:').fill('Both of you');
      await editor(page).click();
      await page.keyboard.type('Hello both');
      await page.getByRole('button', { name: 'Send', exact: true }).click();
      await until(page, () => window.__harness.state().composeSending === false && window.__standIn.unsettled() === 0, undefined, 30000);
      assert.match(await page.evaluate(() => window.__harness.state().statusText), /^Email sent successfully and saved to Sent/);
      const [raw] = spooled(token);
      assert.equal(headerOf(raw, 'To'), `Ann <ann+${token}@example.test>, Bob <bob+${token}@example.test>`);
      const records = readdirSync(process.env.VANTARO_SMTP_SPOOL)
        .filter((name) => name.endsWith('.json'))
        .map((name) => JSON.parse(readFileSync(path.join(process.env.VANTARO_SMTP_SPOOL, name), 'utf8')))
        .filter((record) => record.rcpt_tos.some((rcpt) => rcpt.includes(token)));
      assert.deepEqual(records.map((record) => record.rcpt_tos), [[`ann+${token}@example.test`, `bob+${token}@example.test`]]);
    });
  });
});

describe('reply, reply all and forward', () => {
  const message = (token, extra = {}) => ({
    from: 'Ann <ann@example.test>',
    to: `${COMPOSE_USER}, bob+${token}@example.test`,
    cc: `Me <${COMPOSE_USER.toUpperCase()}>`,
    date: 'Tue, 2 Jun 2026 09:00:00 +0000',
    subject: 'Plans',
    body: 'See you\nthere',
    body_html: '',
    has_html: false,
    raw_source: 'Message-ID:\r\n <plans-1@example.test>\r\nReferences: <start@example.test>\r\nSubject: Plans\r\n\r\nMessage-ID: <body@example.test>\r\n',
    ...extra,
  });

  test('each fills subject, addresses, quote and threading; reply all arrives with Cc and In-Reply-To', { skip: needsMail }, async () => {
    const token = randomUUID().replaceAll('-', '');
    await withNewPage(browser, {}, async (page) => {
      const server = servers.harness;
      const account = harnessAccount;
      await mountHarness(server, page, { state: { accounts: [account], activeAccountId: account.id, openMessage: message(token) } });
      const state = () => page.evaluate(() => window.__harness.state());

      await page.getByRole('button', { name: 'Start forward' }).click();
      await until(page, () => document.querySelector('[data-testid="compose-editor"]')?.innerText.includes('Forwarded message'));
      assert.deepEqual(
        (await editor(page).innerText()).split('\n').filter((line) => line !== ''),
        ['---------- Forwarded message ---------', 'From: Ann <ann@example.test>', 'Date: Tue, 2 Jun 2026 09:00:00 +0000',
          'Subject: Plans', `To: ${COMPOSE_USER}, bob+${token}@example.test`, `Cc: Me <${COMPOSE_USER.toUpperCase()}>`, 'See you', 'there'],
      );
      assert.equal(await field(page, 'Subject:').inputValue(), 'Fwd: Plans');
      assert.equal(await field(page, 'To:').inputValue(), '');
      assert.deepEqual([(await state()).composeInReplyTo, (await state()).composeReferences], ['', '']);

      // The starters' buttons lie under the open window's backdrop.
      await page.getByRole('button', { name: 'Start reply', exact: true }).dispatchEvent('click');
      await until(page, () => document.querySelector('[data-testid="compose-editor"]')?.innerText.includes('wrote:'));
      assert.deepEqual(
        (await editor(page).innerText()).split('\n').filter((line) => line !== ''),
        ['On Tue, 2 Jun 2026 09:00:00 +0000, Ann <ann@example.test> wrote:', 'See you', 'there'],
      );
      assert.equal(await field(page, 'Subject:').inputValue(), 'Re: Plans');
      assert.equal(await field(page, 'To:').inputValue(), 'Ann <ann@example.test>');
      assert.equal(await field(page, 'Cc:').inputValue(), '');

      await page.getByRole('button', { name: 'Start reply all' }).dispatchEvent('click');
      assert.equal(await field(page, 'Cc:').inputValue(), `bob+${token}@example.test`);
      await editor(page).click();
      await page.keyboard.press('Control+Home');
      await page.keyboard.type('Count me in.');
      await page.getByRole('button', { name: 'Send', exact: true }).click();
      await until(page, () => window.__harness.state().composeOpen === false);
      const [args] = await callsOf(page, 'smtpSendEmail');
      assert.equal(args.inReplyTo, '<plans-1@example.test>');
      assert.equal(args.references, '<start@example.test> <plans-1@example.test>');
      assert.match(args.bodyText, /^Count me in\.\n*On Tue, 2 Jun 2026 09:00:00 \+0000, Ann <ann@example\.test> wrote:\n> See you\n> there$/);
      const [raw] = spooled(token);
      // Plain-text readers tell the quote from the answer by its "> ".
      assert.match(partOf(raw, 'text/plain'), /wrote:\r\n> See you\r\n> there/);
      assert.equal(headerOf(raw, 'To'), 'Ann <ann@example.test>');
      assert.equal(headerOf(raw, 'Cc'), `bob+${token}@example.test`);
      assert.equal(headerOf(raw, 'Subject'), 'Re: Plans');
      assert.equal(headerOf(raw, 'In-Reply-To'), '<plans-1@example.test>');
    });
  });

  test('quoting an HTML body with a remote image, a style sheet and remote styles requests nothing', async () => {
    const counter = await countingServer();
    const u = counter.url;
    try {
      await withNewPage(browser, {}, async (page) => {
        const server = servers.harness;
        const body_html =
          `<style>@import url(${u}/import.css); p{background:url(${u}/sheet.png)}</style>` +
          `<p style="color:blue; background-image:url(${u}/inline.png)">Hi <img src="${u}/pixel.png" alt="logo" width="1" height="1">` +
          `<img src="${u}/x.png" onerror="document.title='ran'"></p><table background="${u}/table.png"><tr><td>cell</td></tr></table>` +
          `<a href="javascript:document.title='ran'">link</a><script>document.title='ran'</script>`;
        await mountHarness(server, page, { state: { openMessage: message('t', { has_html: true, body_html }) } });
        await page.getByRole('button', { name: 'Start reply', exact: true }).click();
        await until(page, () => document.querySelector('[data-testid="compose-editor"]')?.innerText.includes('cell'));
        // A marker image requested after the quote went in: once it has
        // failed, every image request of the quote would have been sent.
        // The page's content policy refuses the marker too (images only
        // from the page itself or data:), so nothing at all reaches the
        // counting server.
        await page.evaluate(
          (url) =>
            new Promise((resolve) => {
              const img = new Image();
              img.onerror = resolve;
              img.onload = resolve;
              img.src = `${url}/marker.png`;
            }),
          u,
        );
        assert.deepEqual(counter.requests.filter((url) => url !== '/marker.png'), []);
        const quoted = await editor(page).evaluate((e) => e.querySelector('blockquote').innerHTML);
        assert.equal(
          quoted,
          '<p style="color:blue" dir="auto">Hi logo</p><table><tbody><tr><td dir="auto">cell</td></tr></tbody></table><a>link</a>',
        );
        assert.notEqual(await page.title(), 'ran');
      });
    } finally {
      counter.close();
    }
  });
  test('a quoted overlay stays inside the quote; a frameset body quotes as empty in Reply and Forward', async () => {
    await withNewPage(browser, {}, async (page) => {
      const overlay =
        '<div style="position:fixed;top:0;left:0;width:100vw;height:100vh;background:#c00;z-index:2147483647">Covered</div>';
      await mountHarness(servers.harness, page, { state: { openMessage: message('t', { has_html: true, body_html: overlay }) } });
      await page.getByRole('button', { name: 'Start reply', exact: true }).click();
      await until(page, () => document.querySelector('[data-testid="compose-editor"]')?.innerText.includes('Covered'));
      const close = dialogWindow(page).getByRole('button', { name: 'Close' });
      const onTop = await close.evaluate((button) => {
        const { x, y, width, height } = button.getBoundingClientRect();
        const found = document.elementFromPoint(x + width / 2, y + height / 2);
        return found === button || button.contains(found);
      });
      assert.equal(onTop, true);
      await close.click();
      await until(page, () => window.__harness.state().composeOpen === false);

      const frameset = message('t', { has_html: true, body_html: '<div><frameset onpageshow="document.title=\'ran\'">' });
      await page.evaluate((m) => window.__harness.mount({ component: 'ComposeBench', state: { openMessage: m } }), frameset);
      for (const [starter, heading] of [['Start reply', 'wrote:'], ['Start forward', 'Forwarded message']]) {
        await page.getByRole('button', { name: starter, exact: true }).click();
        await until(page, (text) => document.querySelector('[data-testid="compose-editor"]')?.innerText.includes(text), heading);
        assert.equal(await editor(page).evaluate((e) => e.querySelector('blockquote').textContent), '(no message body)');
        await dialogWindow(page).getByRole('button', { name: 'Close' }).click();
      }
      assert.notEqual(await page.title(), 'ran');
    });
  });

  test('a plain-text body is quoted as written in Reply and Forward: indentation, tabs and markup-like text kept', async () => {
    await withNewPage(browser, {}, async (page) => {
      const body = '\n    indented code\n\tcol  | <b>not bold</b> &lt;\nwrite to <ann@example.test>\n\n';
      await mountHarness(servers.harness, page, { state: { openMessage: message('t', { body }) } });
      for (const [starter, heading] of [['Start reply', 'wrote:'], ['Start forward', 'Forwarded message']]) {
        await page.getByRole('button', { name: starter, exact: true }).click();
        await until(page, (text) => document.querySelector('[data-testid="compose-editor"]')?.innerText.includes(text), heading);
        // One block a line, each of its own direction.
        const quote = await editor(page).evaluate((e) => ({
          lines: [...e.querySelectorAll('blockquote div[dir="auto"]')].map((line) => line.textContent),
          bold: e.querySelector('blockquote b') !== null,
        }));
        assert.deepEqual(quote, { lines: ['    indented code', '\tcol  | <b>not bold</b> &lt;', 'write to <ann@example.test>'], bold: false });
        await dialogWindow(page).getByRole('button', { name: 'Close' }).click();
      }
    });
  });
});

describe('message links and the AI rewrite', () => {
  test('a mail link raised as open-compose starts a message to its address, dropping an unsent reply', async () => {
    await withNewPage(browser, {}, async (page) => {
      const server = servers.page;
      await openPage(server, page);
      await page.getByTestId('new-message').click();
      await field(page, 'Subject:').fill('Unsent');
      await page.evaluate(() => window.dispatchEvent(new CustomEvent('open-compose', { detail: { to: '  link@example.test ' } })));
      assert.equal(await field(page, 'To:').inputValue(), 'link@example.test');
      assert.equal(await field(page, 'Subject:').inputValue(), '');
      await page.evaluate(() => window.dispatchEvent(new CustomEvent('open-compose', { detail: {} })));
      assert.equal(await field(page, 'To:').inputValue(), '');
    });
  });

  test('an AI answer goes into the editor as text, never as markup', async () => {
    const ai = await aiStandIn('Hello <b>world</b>,\n<img src=x onerror="document.title=1">\nBye');
    try {
      await withNewPage(browser, {}, async (page) => {
        const server = servers.harness;
        const settings = { provider: 'ollama', ollamaModel: 'llama3', ollamaUrl: ai.url, openaiKey: '', enabled: true };
        await server.call('aiSetSettings', settings);
        const aiSettings = { provider: 'ollama', ollama_model: 'llama3', ollama_url: ai.url, openai_key: '', enabled: true };
        await mountHarness(server, page, { state: { aiSettings } });
        await page.getByRole('button', { name: 'Start new message' }).click();
        await editor(page).click();
        await page.keyboard.type('helo wrld');
        await page.getByLabel('AI Assist').selectOption({ label: 'Fix Grammar' });
        await until(page, () => window.__harness.state().statusText === 'AI improvements applied');
        assert.equal(await editor(page).evaluate((e) => e.innerHTML), 'Hello &lt;b&gt;world&lt;/b&gt;,<br>&lt;img src=x onerror="document.title=1"&gt;<br>Bye');
        assert.equal(await page.getByLabel('AI Assist').inputValue(), '');
        assert.equal(ai.prompts.length, 1);
        assert.match(ai.prompts[0].prompt, /^Task: fix grammar and spelling errors\n\nOriginal text:\nhelo wrld\n\n/);
        const state = await page.evaluate(() => window.__harness.state());
        assert.equal(state.composeHtml, await editor(page).evaluate((e) => e.innerHTML));
      });
    } finally {
      ai.close();
    }
  });

  test('the AI choices are absent while AI is off', async () => {
    await withNewPage(browser, {}, async (page) => {
      const server = servers.harness;
      await mountHarness(server, page);
      await page.getByRole('button', { name: 'Start new message' }).click();
      await editor(page).waitFor();
      assert.equal(await page.getByLabel('AI Assist').count(), 0);
    });
  });
});

describe('narrow compose window', () => {
  test('extra fields, capitals, suggestions with a trailing comma, and the AI menu', async () => {
    const contacts = [{ id: '1', first_name: 'Ann', last_name: 'Lee', business_name: '', email: 'ann@example.test', phone: '', folder: '' }];
    const aiSettings = { provider: 'ollama', ollama_model: 'm', ollama_url: 'http://127.0.0.1:9', openai_key: '', enabled: true };
    await withNewPage(browser, {}, async (page) => {
      const server = servers.harness;
      await mountHarness(server, page, { props: { mobile: true }, state: { contacts, aiSettings } });
      await page.getByRole('button', { name: 'Start reply' }).first().click();
      await page.getByRole('button', { name: 'Start new message' }).click();
      await page.getByPlaceholder('Cc', { exact: true }).waitFor({ state: 'detached' });
      await page.getByRole('button', { name: 'Add Cc / Bcc / Reply-To' }).click();
      await page.getByPlaceholder('Cc', { exact: true }).fill('an');
      await page.getByRole('listbox').getByRole('option').first().dispatchEvent('mousedown');
      assert.equal(await page.getByPlaceholder('Cc', { exact: true }).inputValue(), 'Ann Lee <ann@example.test>, ');
      await page.getByRole('button', { name: 'Aa' }).click();
      await editor(page).click();
      await page.keyboard.type('hi there');
      assert.equal(await editor(page).innerText(), 'HI THERE');
      assert.equal(await page.evaluate(() => window.__harness.state().composeHtml), 'HI THERE');
      await page.getByRole('button', { name: 'AI Assist' }).click();
      assert.deepEqual(await page.getByRole('menuitem').allInnerTexts(), [
        'Improve Writing', 'Make Formal', 'Make Friendly', 'Fix Grammar', 'Make Concise', 'Expand',
      ]);
      await page.getByRole('button', { name: 'Close' }).click();
      await answerPageDialog(page, 'Discard');
      await page.getByRole('button', { name: 'Start new message' }).click();
      assert.equal(await page.getByPlaceholder('Cc', { exact: true }).count(), 0);
      assert.equal(await page.getByRole('button', { name: 'Aa' }).count(), 1);
    });
  });
});
