// What the message-view browser tests share: the mail of their own user on
// the test Dovecot (seeded with doveadm), an account for it, and the
// harness page's desk that shows the message view.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { installStandInHost } from './standInHost.mjs';

export const USER = 'message-view';
export const mailServersUp = () => Boolean(process.env.VANTARO_DOVECOT_CONF);

export function doveadm(args, input) {
  const run = spawnSync('doveadm', ['-c', process.env.VANTARO_DOVECOT_CONF, ...args], { input, timeout: 60_000 });
  if (run.status !== 0) throw new Error(`doveadm ${args.join(' ')} failed: ${run.stderr}`);
  return run.stdout.toString('utf8');
}

// Makes the user's mail exactly (`user`, the message view's by default):
// INBOX empty, the move targets empty and `mailbox` holding `messages` with
// UIDs from 1 (INBOX itself when named).
export function resetMail(mailbox, messages, user = USER) {
  for (const name of doveadm(['mailbox', 'list', '-u', user]).split('\n')) {
    if (name !== '' && name !== 'INBOX') doveadm(['mailbox', 'delete', '-u', user, '-s', name]);
  }
  doveadm(['expunge', '-u', user, 'mailbox', 'INBOX', 'all']);
  for (const name of ['Archive', 'Spam', 'Trash', mailbox]) {
    if (name !== 'INBOX') doveadm(['mailbox', 'create', '-u', user, name]);
  }
  for (const message of messages) doveadm(['save', '-u', user, '-m', mailbox], message);
}

// The UIDs of the messages of a mailbox whose subject contains `subject`.
export function uidsIn(mailbox, subject) {
  const out = doveadm(['search', '-u', USER, 'mailbox', mailbox, 'subject', subject]);
  return out
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map((line) => Number(line.trim().split(/\s+/)[1]));
}

export async function addAccount(server, user = USER) {
  const { value } = await server.call('accountAdd', {
    label: 'Reader',
    host: process.env.VANTARO_IMAP_HOST,
    port: Number(process.env.VANTARO_IMAP_PORT),
    username: user,
    password: process.env.VANTARO_IMAP_EXTRA_PASSWORD,
    useTls: true,
    smtpHost: '127.0.0.1',
    smtpPort: 9,
    smtpUsername: user,
    smtpPassword: 'unused',
    smtpUseTls: true,
    displayName: 'Reader',
    signature: '',
  });
  assert.equal(value?.ok, true, JSON.stringify(value));
  const list = await server.call('accountList', {});
  return list.value.accounts[0].id;
}

// The harness page with the stand-in host; `page.errors` collects its
// script errors.
export async function openHarness(browser, server) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error));
  await installStandInHost(page);
  await page.goto(`${server.url}/harness.html`);
  await page.waitForFunction(() => window.__harness);
  return page;
}

// Shows the desk anew (a fresh store) for `state`.
export async function mountDesk(page, state) {
  await page.evaluate((s) => {
    window.__messageDesk = undefined;
    window.__harness.mount({ component: 'MessageDesk', state: s });
  }, state);
  await page.waitForFunction(() => window.__messageDesk);
}

export const deskState = (page) => page.evaluate(() => window.__harness.state());
export const statusOf = (page) => page.getByRole('status').textContent();
export const waitForStatus = (page, pattern) =>
  page.waitForFunction(
    (source) => new RegExp(source).test(document.querySelector('[role="status"]')?.textContent ?? ''),
    pattern.source,
  );
