// Shared by the narrow layout's browser tests: a touch-capable page in the
// UTC time zone, real touch input through the DevTools protocol, and mail
// seeded for the narrow layout's own Dovecot user.
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startTestServer } from './server.mjs';
import { installStandInHost } from './standInHost.mjs';
import { STARTUP_CALLS } from './support.mjs';

export const PHONE = { width: 390, height: 844 };
export const NARROWEST_TABLET = { width: 767, height: 800 };

// Wednesday 11 March 2026, 10:30 UTC: the page's clock starts there.
export const NOW = Date.parse('2026-03-11T10:30:00Z');

export async function openNarrowPage(server, page, { path = 'index.html' } = {}) {
  await page.clock.install({ time: NOW });
  await page.goto(`${server.url}/${path}`);
}

// Waits until every start-up call was answered, then stops the page's
// clock: from then on timers run only when a test moves the clock on.
export async function settled(page) {
  await page.waitForFunction(
    (count) => window.__standIn.log.length >= count && window.__standIn.unsettled() === 0,
    STARTUP_CALLS,
  );
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(new Date(now + 1000));
}

// The top bar's title, the layout, and one of the five sliding panels.
export const title = (page) => page.locator('header h1');
export const shell = (page) => page.getByTestId('mobile-shell');
export const panel = (page, name) => page.getByTestId(`mobile-${name}-panel`);

// One back end and one touch-capable page in the UTC time zone with the
// stand-in host, shared by the cases of a suite (`prepare(server)` runs
// before the page exists). Returns a function giving {server, page}; the
// page's script errors fail the suite at its end.
export function useTouchPage(getBrowser, { viewport = PHONE, root, entry, prepare, syncService = false } = {}) {
  const shared = {};
  const errors = [];
  before(async () => {
    shared.server = await startTestServer({ ...(root ? { root, entry } : {}), syncService });
    if (prepare) await prepare(shared.server);
    shared.page = await getBrowser().newPage({ viewport, hasTouch: true, timezoneId: 'UTC', locale: 'en-US' });
    shared.page.on('pageerror', (error) => errors.push(error));
    await installStandInHost(shared.page, {});
  });
  after(async () => {
    await shared.page?.close();
    await shared.server?.close();
    if (errors.length) throw errors[0];
  });
  return () => shared;
}

// Lets the page run one turn of its event loop (the page's timers may be
// stopped by the test's clock).
export const nextTurn = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
      }),
  );

// One finger put down at `from`, moved to `to` in a few steps and lifted,
// as the browser's touch input (the page sees touchstart, touchmove and
// touchend with the last position as the changed touch).
export async function swipe(page, from, to, steps = 4) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const point = (x, y) => [{ x, y, id: 1, radiusX: 1, radiusY: 1, force: 1 }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(from.x, from.y) });
    for (let step = 1; step <= steps; step += 1) {
      const x = from.x + ((to.x - from.x) * step) / steps;
      const y = from.y + ((to.y - from.y) * step) / steps;
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(x, y) });
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  } finally {
    await cdp.detach();
  }
}

// A swipe by (dx, dy) starting inside `locator`'s box (scrolled into view;
// the start is kept inside the window, also while a panel slides in).
export async function swipeOn(page, locator, dx, dy) {
  await locator.scrollIntoViewIfNeeded();
  const { x, y, width, height } = await locator.boundingBox();
  const viewport = page.viewportSize();
  const clamp = (value, low, high) => Math.max(low, Math.min(high, value));
  const from = {
    x: clamp(x + Math.min(width / 2, 100), 10, viewport.width - Math.max(dx, 0) - 10),
    y: clamp(y + Math.min(height / 2, 40), 70, viewport.height - Math.max(dy, 0) - 70),
  };
  await swipe(page, from, { x: from.x + dx, y: from.y + dy });
}

// The Dovecot user kept for these tests (scripts/test-servers.sh).
export const NARROW_USER = 'narrow';

const doveadm = (...args) =>
  execFileSync('doveadm', ['-c', process.env.VANTARO_DOVECOT_CONF, ...args], { encoding: 'utf8' });

export const mailServersUp = () => process.env.VANTARO_MAIL_SERVERS === '1';

// Empties the user's mail: every mailbox but INBOX goes, INBOX is emptied,
// then `mailboxes` are created.
export function resetMail(mailboxes = []) {
  for (const name of doveadm('mailbox', 'list', '-u', NARROW_USER).split('\n').map((line) => line.trim())) {
    if (name !== '' && name !== 'INBOX') doveadm('mailbox', 'delete', '-u', NARROW_USER, '-s', name);
  }
  doveadm('expunge', '-u', NARROW_USER, 'mailbox', 'INBOX', 'all');
  if (mailboxes.length > 0) doveadm('mailbox', 'create', '-u', NARROW_USER, ...mailboxes);
}

// Stores messages {from, subject, date, body or html, seen, flagged} in INBOX in
// this order (the first gets the lowest UID).
export function seedInbox(messages) {
  for (const message of messages) {
    const text =
      `From: ${message.from}\r\nTo: narrow@example.test\r\nSubject: ${message.subject}\r\n` +
      `Date: ${message.date}\r\nMessage-ID: <${Math.random().toString(36).slice(2)}@example.test>\r\n` +
      `Content-Type: ${message.html ? 'text/html' : 'text/plain'}; charset=utf-8\r\n\r\n${message.html ?? message.body ?? 'Hello'}\r\n`;
    execFileSync('doveadm', ['-c', process.env.VANTARO_DOVECOT_CONF, 'save', '-u', NARROW_USER, '-m', 'INBOX'], {
      input: text,
    });
  }
  const uids = inboxSubjects().map((entry) => entry.uid);
  messages.forEach((message, index) => {
    const flags = [message.seen ? '\\Seen' : null, message.flagged ? '\\Flagged' : null].filter(Boolean);
    if (flags.length > 0) doveadm('flags', 'add', '-u', NARROW_USER, flags.join(' '), 'mailbox', 'INBOX', 'uid', String(uids[index]));
  });
  return uids;
}

// {uid, subject} of every message in a mailbox, by UID.
export function mailboxSubjects(mailbox) {
  const out = doveadm('fetch', '-u', NARROW_USER, 'uid hdr.subject', 'mailbox', mailbox, 'all');
  const entries = [];
  for (const record of out.split('\f\n')) {
    const uid = /^uid: (\d+)/m.exec(record);
    const subject = /^hdr\.subject: ?(.*)$/m.exec(record);
    if (uid) entries.push({ uid: Number(uid[1]), subject: subject ? subject[1].trim() : '' });
  }
  return entries.sort((a, b) => a.uid - b.uid);
}

export const inboxSubjects = () => mailboxSubjects('INBOX');

// The driver's account for the narrow user at the test Dovecot (SMTP on a
// closed loopback port: nothing here sends).
export const narrowAccountArgs = (label = 'Narrow') => ({
  label,
  host: process.env.VANTARO_IMAP_HOST,
  port: Number(process.env.VANTARO_IMAP_PORT),
  username: NARROW_USER,
  password: process.env.VANTARO_IMAP_EXTRA_PASSWORD,
  useTls: true,
  smtpHost: '127.0.0.1',
  smtpPort: 9,
  smtpUsername: NARROW_USER,
  smtpPassword: process.env.VANTARO_IMAP_EXTRA_PASSWORD,
  smtpUseTls: true,
  displayName: label,
  signature: '',
});

export async function storeAccount(server, args) {
  const { value } = await server.call('accountAdd', args);
  if (value?.ok !== true) throw new Error(`accountAdd failed: ${JSON.stringify(value)}`);
  const list = await server.call('accountList', {});
  return list.value.accounts.find((account) => account.label === args.label).id;
}

// The stored accounts' labels, in the stored order.
export async function storedLabels(server) {
  const { value } = await server.call('accountList', {});
  return value.accounts.map((account) => account.label);
}

// The calls of one command the page made, with their arguments.
export const callsOf = (page, name) =>
  page.evaluate((n) => window.__standIn.log.filter((call) => call.name === n).map((call) => call.args), name);

// The AI endpoint stand-in (tests/servers/ai_endpoint.py) as a process of
// its own on 127.0.0.1, answering every request with a short reply.
export async function startAiStandIn() {
  const script = fileURLToPath(new URL('../../../tests/servers/ai_endpoint.py', import.meta.url));
  const child = spawn('/usr/bin/python3', [script, '--host', '127.0.0.1'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const { value: first } = await lines.next();
  const { url } = JSON.parse(first);
  child.stdin.write(`${JSON.stringify({ op: 'default', reply: { response: 'Hello' } })}\n`);
  await lines.next();
  return {
    url,
    async close() {
      child.stdin.end();
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}
