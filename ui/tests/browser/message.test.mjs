// The message view in Chromium (the harness page, built) against the real
// back end and the test Dovecot: opening with the back end's texts and
// times, the stale-answer guard, downloads, moves, Trash, Block &
// Unsubscribe, the classification report, the raw source and the sender
// buttons.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ensureHarnessBuilt } from './harnessBuild.mjs';
import { startTestServer } from './server.mjs';
import { useBrowser } from './support.mjs';
import {
  addAccount,
  deskState,
  mailServersUp,
  mountDesk,
  openHarness,
  resetMail,
  statusOf,
  uidsIn,
  waitForStatus,
} from './messageSupport.mjs';

const MAILBOX = 'Lists';
const PDF = Buffer.concat([Buffer.from('%PDF-1.4\n'), Buffer.from(Array.from({ length: 3000 }, (_, i) => (i * 7 + 3) % 256))]);
const wrap76 = (buffer) => buffer.toString('base64').replace(/.{76}/g, '$&\r\n');
const head = (subject, from = 'Ana Example <ana@mail.example.test>', extra = '') =>
  `From: ${from}\r\nTo: reader@example.test\r\nSubject: ${subject}\r\nDate: Tue, 2 Jan 2024 10:00:00 +0000\r\n${extra}`;
const plain = (subject, extra) => `${head(subject, undefined, extra)}\r\nBody of ${subject}\r\n`;

// UIDs 1 to 9 of the mailbox, in this order.
const MESSAGES = [
  `${head('Report attached')}Content-Type: multipart/mixed; boundary="mix"\r\n\r\n` +
    '--mix\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the report.\r\n' +
    '--mix\r\nContent-Type: application/pdf; name="report.pdf"\r\nContent-Disposition: attachment; filename="report.pdf"\r\n' +
    `Content-Transfer-Encoding: base64\r\n\r\n${wrap76(PDF)}\r\n` +
    '--mix\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename="notes.bin"\r\n' +
    `Content-Transfer-Encoding: base64\r\n\r\n${wrap76(Buffer.alloc(512, 1))}\r\n--mix--\r\n`,
  plain('Message A'),
  plain('Message B'),
  plain('Archive me'),
  plain('Spam me'),
  plain('Trash me'),
  `${head('News with link', 'News <news@news.example.test>')}Content-Type: text/html; charset=utf-8\r\n\r\n` +
    '<p>Hello</p><a href="http://127.0.0.1:9/unsubscribe?u=1">Unsubscribe</a>\r\n',
  plain('News by mail', 'List-Unsubscribe: <mailto:leave@lists.example.test>\r\n'),
  plain('Classify me', 'Message-ID: <classify-1@example.test>\r\nReferences: <start@example.test>\r\n'),
];
const UID = { report: 1, a: 2, b: 3, archive: 4, spam: 5, trash: 6, newsLink: 7, newsMail: 8, classify: 9 };

const servers = mailServersUp() ? false : 'the test mail servers are not running (scripts/test-servers.sh)';

const browser = useBrowser();
let server;
let page;
let accountId;
const urlDir = mkdtempSync(path.join(tmpdir(), 'vantaro-urls.'));
const urlLog = path.join(urlDir, 'urls.txt');

before(async () => {
  if (servers) return;
  const harness = await ensureHarnessBuilt();
  resetMail(MAILBOX, MESSAGES);
  // Links handed to the browser are written here instead of opened.
  process.env.VANTARO_DRIVER_URL_LOG = urlLog;
  server = await startTestServer({ root: harness, entry: 'harness.html' });
  accountId = await addAccount(server);
});
after(async () => {
  await page?.close();
  await server?.close();
  rmSync(urlDir, { recursive: true, force: true });
});

// The desk with the account active, the list of the mailbox loaded.
const listed = () => Object.values(UID).map((uid) => ({ uid, subject: `#${uid}`, from: '', date: '', seen: false, flagged: false, folder: 'INBOX' }));
const startState = () => ({
  activeAccountId: accountId,
  selectedMailbox: MAILBOX,
  selectedFolder: 'Newsletters',
  serverMailboxes: ['Archive', 'INBOX', MAILBOX, 'Spam', 'Trash'],
  loadedHeaders: listed(),
});

// One page serves every case; each starts from a fresh store.
async function withDesk(run) {
  page ??= await openHarness(browser(), server);
  await mountDesk(page, startState());
  await run(page);
  await page.waitForFunction(() => window.__standIn.unsettled() === 0);
  if (page.errors.length) throw page.errors[0];
}

const open = (page, uid) => page.evaluate(([u, m]) => window.__messageDesk.open(u, m), [uid, MAILBOX]);
// Starts opening without waiting for the answer.
const startOpening = (page, uid) =>
  page.evaluate(([u, m]) => {
    window.__messageDesk.open(u, m);
  }, [uid, MAILBOX]);
const choose = (page, action) => page.getByRole('combobox', { name: 'Email actions' }).selectOption(action);
// The last step of a good move: the row leaves the list. A row that stays
// fails with what the page shows and the calls it made last.
const unlisted = async (page, uid) => {
  try {
    await page.waitForFunction((u) => !window.__harness.state().loadedHeaders.some((h) => h.uid === u), uid);
  } catch (error) {
    const seen = await page.evaluate(() => {
      const s = window.__harness.state();
      const open = s.openMessage ? s.openMessage.uid : null;
      const calls = window.__standIn.log.slice(-8).map((call) => call.name);
      const dialog = { asking: s.unsubscribeConfirmOpen, uid: s.unsubscribeUid, focus: document.activeElement?.textContent?.slice(0, 40) };
      return { status: s.statusText, result: s.unsubscribeResultText, open, dialog, calls, unsettled: window.__standIn.unsettled() };
    });
    throw new Error(`message ${uid} is still listed: ${JSON.stringify(seen)}`, { cause: error });
  }
};
const listedUids = async (page) => (await deskState(page)).loadedHeaders.map((h) => h.uid);

describe('message view', { skip: servers }, () => {
  test('a seeded message opens with the back end text and time, then from the cache', async () => {
    await withDesk(async (page) => {
      await open(page, UID.report);
      assert.match(await statusOf(page), /^Status: Loaded message \(\d+ms\)$/);
      await page.getByText('Report attached').waitFor();
      assert.equal((await deskState(page)).loadedHeaders.find((h) => h.uid === UID.report).seen, true);
      await open(page, UID.report);
      assert.match(await statusOf(page), /^Status: Loaded message \(cached\) \(\d+ms\)$/);
      assert.equal(await page.getByTestId('plain-body').textContent(), 'See the report.');
      // The keyboard reaches the attachment, which shows its focus.
      const attachment = page.getByRole('button', { name: '📎 report.pdf (3 KB)' });
      // Under 1 KB a size is told in bytes.
      await page.getByRole('button', { name: '📎 notes.bin (512 B)' }).waitFor();
      for (let presses = 0; presses < 10 && !(await attachment.evaluate((b) => b === document.activeElement)); presses += 1) {
        await page.keyboard.press('Tab');
      }
      assert.deepEqual(
        await attachment.evaluate((b) => [b.matches(':focus-visible'), getComputedStyle(b).outlineStyle !== 'none']),
        [true, true],
      );
    });
  });

  test('an attachment is downloaded byte for byte through an untyped blob with its name', async () => {
    await withDesk(async (page) => {
      // Records what the page hands to the download: the blob and the link.
      await page.evaluate(() => {
        window.__blobs = [];
        const make = URL.createObjectURL.bind(URL);
        URL.createObjectURL = (blob) => {
          window.__blobs.push(blob);
          return make(blob);
        };
        const click = HTMLAnchorElement.prototype.click;
        HTMLAnchorElement.prototype.click = function recorded() {
          window.__links = [...(window.__links ?? []), { name: this.download, hidden: this.style.display, inPage: this.isConnected }];
          return click.call(this);
        };
      });
      await open(page, UID.report);
      const button = page.getByRole('button', { name: '📎 report.pdf (3 KB)' });
      const saved = page.waitForEvent('download');
      await button.click();
      const download = await saved;
      await waitForStatus(page, /Downloaded report\.pdf$/);
      assert.equal(download.suggestedFilename(), 'report.pdf');
      assert.deepEqual(readFileSync(await download.path()), PDF);
      const seen = await page.evaluate(async () => ({
        type: window.__blobs[0].type,
        bytes: [...new Uint8Array(await window.__blobs[0].arrayBuffer())],
        links: window.__links,
        left: document.querySelectorAll('a[download]').length,
      }));
      assert.equal(seen.type, '');
      assert.deepEqual(Buffer.from(seen.bytes), PDF);
      assert.deepEqual(seen.links, [{ name: 'report.pdf', hidden: 'none', inPage: true }]);
      assert.equal(seen.left, 0);
    });
  });

  test('A held, then B: only B is shown, also after A answers', async () => {
    await withDesk(async (page) => {
      await page.evaluate(() => window.__standIn.script('imapFetchMessage', { hold: true }));
      await startOpening(page, UID.a);
      await page.waitForFunction(() => window.__standIn.held().length === 1);
      await page.evaluate(() => window.__standIn.script('imapFetchMessage', undefined));
      await open(page, UID.b);
      await page.getByText('Message B').first().waitFor();
      await page.evaluate(() => window.__standIn.release('imapFetchMessage'));
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      const state = await deskState(page);
      assert.equal(state.openMessage.subject, 'Message B');
      assert.equal(state.openMessageKey, `${state.activeAccountId}:Lists:3`);
      assert.match(await statusOf(page), /^Status: Loaded message \(\d+ms\)$/);
      assert.equal(await page.getByText('Message A').count(), 0);
    });
  });

  test('Archive and Spam move the open message and only it leaves the list', async () => {
    await withDesk(async (page) => {
      for (const [uid, action, target, subject] of [
        [UID.archive, 'archive', 'Archive', 'Archive me'],
        [UID.spam, 'spam', 'Spam', 'Spam me'],
      ]) {
        await open(page, uid);
        await page.getByText(subject).first().waitFor();
        await choose(page, action);
        assert.equal(await page.getByRole('combobox', { name: 'Email actions' }).inputValue(), '');
        await unlisted(page, uid);
        assert.equal(await statusOf(page), 'Status: Move completed');
        assert.equal((await deskState(page)).openMessage, null);
        assert.equal(uidsIn(MAILBOX, subject).length, 0, `${subject} left ${MAILBOX}`);
        assert.equal(uidsIn(target, subject).length, 1, `${subject} reached ${target}`);
      }
      assert.equal((await listedUids(page)).length, Object.keys(UID).length - 2);
    });
  });

  test('Trash moves the message only after the confirmation', async () => {
    await withDesk(async (page) => {
      await open(page, UID.trash);
      await page.getByText('Trash me').first().waitFor();
      await choose(page, 'trash');
      assert.equal((await deskState(page)).deleteConfirmOpen, true);
      assert.equal(uidsIn(MAILBOX, 'Trash me').length, 1);
      await page.getByRole('button', { name: 'Delete', exact: true }).click();
      await unlisted(page, UID.trash);
      assert.equal(await statusOf(page), 'Status: Move completed');
      assert.equal(uidsIn('Trash', 'Trash me').length, 1);
    });
  });

  test('Block & Unsubscribe with a link: the rule, the result with its link, then the move to Spam', async () => {
    await withDesk(async (page) => {
      await open(page, UID.newsLink);
      await page.getByText('News with link').first().waitFor();
      await choose(page, 'spam_unsubscribe');
      await page.getByRole('button', { name: 'Unsubscribe & Block', exact: true }).click();
      await unlisted(page, UID.newsLink);
      const state = await deskState(page);
      assert.equal(state.unsubscribeResultUrl, 'http://127.0.0.1:9/unsubscribe?u=1');
      assert.match(state.unsubscribeResultText, /Blocked domain: news\.example\.test/);
      assert.ok(state.sortingRules.some((rule) => rule.name === 'Block: news.example.test'));
      assert.equal(uidsIn('Spam', 'News with link').length, 1);
      await page.getByRole('button', { name: 'Open Unsubscribe Link' }).click();
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      assert.equal(readFileSync(urlLog, 'utf8').trim(), 'http://127.0.0.1:9/unsubscribe?u=1');
      assert.equal((await deskState(page)).unsubscribeResultOpen, false);
    });
  });

  test('Block & Unsubscribe with an address offers no link and still moves to Spam', async () => {
    await withDesk(async (page) => {
      await open(page, UID.newsMail);
      await page.getByText('News by mail').first().waitFor();
      await choose(page, 'spam_unsubscribe');
      await page.getByRole('button', { name: 'Unsubscribe & Block', exact: true }).click();
      await unlisted(page, UID.newsMail);
      const state = await deskState(page);
      assert.equal(state.unsubscribeResultUrl, null);
      assert.match(state.unsubscribeResultText, /UNSUBSCRIBE EMAIL FOUND:\nSend email to: leave@lists\.example\.test/);
      assert.equal(await page.getByRole('button', { name: 'Open Unsubscribe Link' }).count(), 0);
      assert.equal(uidsIn('Spam', 'News by mail').length, 1);
    });
  });

  test('the classification report and the raw source of the open message', async () => {
    await withDesk(async (page) => {
      await open(page, UID.classify);
      await page.getByText('Classify me').first().waitFor();
      await choose(page, 'check_classification');
      await page.waitForFunction(() => window.__harness.state().classificationReportOpen);
      const state = await deskState(page);
      assert.match(state.classificationReportText, /^=== EMAIL DEBUG INFO ===\nUID: 9\n/);
      assert.equal(await statusOf(page), 'Status: Analyzing classification...');
      await choose(page, 'view_source');
      assert.equal((await deskState(page)).rawSourceOpen, true);
      await page.getByText('Classification Information').waitFor();
      await page.getByText('Raw Email Source').waitFor();
      await page.getByText('Subject: Classify me').first().waitFor();
    });
  });

  test('reply and reply all take their threading from the source the opened record leaves out', async () => {
    await withDesk(async (page) => {
      await open(page, UID.classify);
      await page.getByText('Classify me').first().waitFor();
      assert.equal('raw_source' in (await deskState(page)).openMessage, false);
      for (const mode of ['reply', 'reply_all']) {
        await page.evaluate(() => window.__harness.setState({ composeInReplyTo: '', composeReferences: '' }));
        await choose(page, mode);
        await page.waitForFunction(() => window.__harness.state().composeInReplyTo !== '');
        const state = await deskState(page);
        assert.deepEqual([state.composeInReplyTo, state.composeReferences, state.composeSubject],
          ['<classify-1@example.test>', '<start@example.test> <classify-1@example.test>', 'Re: Classify me'], mode);
        assert.match(state.openMessage.raw_source, /^From: Ana Example/);
      }
    });
  });

  test('the sender buttons open a new contact and a new vendor for the sender', async () => {
    await withDesk(async (page) => {
      await open(page, UID.classify);
      await page.getByText('Classify me').first().waitFor();
      await page.getByRole('button', { name: 'Add sender to Address Book' }).click();
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      let state = await deskState(page);
      assert.equal(state.addressBookOpen, true);
      assert.deepEqual(state.contactForm, {
        id: '', first_name: '', last_name: '', business_name: '', email: 'ana@mail.example.test', phone: '', folder: 'Newsletters',
      });
      await page.getByRole('button', { name: 'Add sender as Vendor' }).click();
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      state = await deskState(page);
      assert.deepEqual(
        [state.activeView, state.settingsTab, state.editorModal, state.vendorForm],
        ['settings', 'vendors', 'vendor', { id: '', vendor_name: '', vendor_url: 'mail.example.test', folder: 'Newsletters' }],
      );
      assert.match(await statusOf(page), /^Status: Loaded 0 vendors$/);
    });
  });
});
