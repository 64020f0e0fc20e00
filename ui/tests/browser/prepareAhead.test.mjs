// Preparing ahead in Chromium (the harness page, built, with the list beside
// the message view) against the real back end and the test Dovecot: the
// messages likely to be opened next are read and prepared while the page is
// idle and stay unread; opening one shows it from what was prepared, and
// the opening marks it read, in the list and on the server.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { ensureHarnessBuilt } from './harnessBuild.mjs';
import { startTestServer } from './server.mjs';
import { useBrowser } from './support.mjs';
import { addAccount, deskState, doveadm, mailServersUp, openHarness, resetMail } from './messageSupport.mjs';

const USER = 'read-ahead';
const letter = (n) =>
  `From: News <news@example.test>\r\nTo: reader@example.test\r\nSubject: Letter ${n}\r\n` +
  `Date: Tue, ${n} Jan 2024 10:00:00 +0000\r\nContent-Type: text/html; charset=utf-8\r\n\r\n` +
  `<table><tr><td><h2>Headline of letter ${n}</h2><p>Body of letter ${n}</p>` +
  `<img src="http://127.0.0.1:9/pixel-${n}.png"></td></tr></table>\r\n`;

const servers = mailServersUp() ? false : 'the test mail servers are not running (scripts/test-servers.sh)';
const browser = useBrowser();
let server;
let page;
let accountId;

before(async () => {
  if (servers) return;
  const harness = await ensureHarnessBuilt();
  resetMail('INBOX', [1, 2, 3].map(letter), USER);
  server = await startTestServer({ root: harness, entry: 'harness.html' });
  accountId = await addAccount(server, USER);
});
after(async () => {
  await page?.close();
  await server?.close();
});

const seenOnServer = (uid) => doveadm(['fetch', '-u', USER, 'flags', 'mailbox', 'INBOX', 'uid', String(uid)]).includes('\\Seen');
const work = (page) => page.evaluate(() => ({ ...window.__viewerSteps.viewerWork, ...window.__viewerSteps.aheadWork }));
const keptAhead = (page, count) => page.waitForFunction((n) => window.__viewerSteps.aheadWork.kept >= n, count);
const bodyShown = (page, uid) => page.frameLocator('iframe[title="email_content"]').getByText(`Body of letter ${uid}`).waitFor();

test('a message prepared ahead stays unread, opens from what was prepared and is then marked read', { skip: servers }, async () => {
  const { value: fetched } = await server.call('imapFetchHeaders', { accountId, mailbox: 'INBOX', limit: 100 });
  // Newest first; the UIDs go on from what the mailbox held before.
  assert.deepEqual(
    fetched.headers.map((h) => [h.subject, h.seen]),
    [['Letter 3', false], ['Letter 2', false], ['Letter 1', false]],
  );
  const uidOf = Object.fromEntries(fetched.headers.map((h) => [Number(h.subject.slice(-1)), h.uid]));
  page = await openHarness(browser(), server);
  await page.evaluate(
    (state) => window.__harness.mount({ component: 'MailDeskAhead', state }),
    { activeAccountId: accountId, selectedMailbox: 'INBOX', selectedFolder: '', headersAccountId: accountId, loadedHeaders: fetched.headers },
  );
  // Nothing open: the first row, which is also the newest unread.
  await keptAhead(page, 1);
  const before = await work(page);
  assert.equal(before.reads, 1);
  assert.equal(seenOnServer(uidOf[3]), false);
  assert.equal((await deskState(page)).loadedHeaders.find((h) => h.uid === uidOf[3]).seen, false);

  for (const [n, kept] of [[3, 1], [2, 2]]) {
    const uid = uidOf[n];
    await keptAhead(page, kept);
    const ready = await work(page);
    await page.getByText(`Letter ${n}`, { exact: true }).click();
    await bodyShown(page, n);
    const shown = await work(page);
    assert.deepEqual([shown.prepared - ready.prepared, shown.reused - ready.reused], [0, 1], `letter ${n}`);
    await page.waitForFunction((u) => window.__harness.state().loadedHeaders.find((h) => h.uid === u).seen === true, uid);
    const deadline = Date.now() + 20_000;
    while (!seenOnServer(uid)) {
      assert.ok(Date.now() < deadline, `\\Seen on letter ${n}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  // The message read ahead after the last opening (1, the next row) is
  // still unread; the opened one tells of its blocked remote image as any
  // opening does.
  await keptAhead(page, 3);
  assert.equal(seenOnServer(uidOf[1]), false);
  await page.getByTestId('blocked-content-banner').waitFor();
  if (page.errors.length) throw page.errors[0];
});
