// Helpers of the sorting-rule, vendor and AI settings' browser tests: the
// account at the test Dovecot, the way into a settings tab and back to the
// mail view's status line, the calls the page made with their arguments,
// the windowed card lists, and the loopback stand-ins (the AI endpoint, a
// closed port).
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createServer } from 'node:net';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { accountArgs, pauseClock, statusLine } from './support.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

// The test Dovecot's plain user, as the test servers' script exported it.
export function dovecotAccount(label = 'Dovecot') {
  const { VANTARO_IMAP_HOST: host, VANTARO_IMAP_PORT: port, VANTARO_IMAP_USER: user } = process.env;
  if (!host || !port || !user) throw new Error('the mail test servers are not running (source their env.sh)');
  return {
    ...accountArgs(label, user),
    host,
    port: Number(port),
    password: process.env.VANTARO_IMAP_PASSWORD,
  };
}

export async function storeDovecotAccount(server) {
  const { value } = await server.call('accountAdd', dovecotAccount());
  if (value?.ok !== true) throw new Error(`accountAdd failed: ${JSON.stringify(value)}`);
  const listed = await server.call('accountList', {});
  return listed.value.accounts[0].id;
}

export async function openSettingsTab(page, tab) {
  if ((await page.getByTestId('settings-nav').count()) === 0) {
    await page.getByTitle('Account', { exact: true }).click();
    await page.locator('#account-menu-popover').getByRole('button', { name: 'Settings' }).click();
  }
  await page.getByTestId('settings-nav').getByRole('button', { name: tab }).click();
}

// The settings view has no status line: the mail view's line is read with
// the clock paused, so no timer of the mail view writes over it. The clock
// stays paused from then on (a test moves it with clock.runFor).
const paused = new WeakSet();
export async function pauseOnce(page) {
  if (paused.has(page)) return;
  // On a busy machine the page's clock may pass the moment asked for
  // before the pause arrives; then a later moment is asked for.
  for (let tries = 1; ; tries += 1) {
    try {
      await pauseClock(page);
      break;
    } catch (error) {
      if (tries === 5 || !String(error).includes('to the past')) throw error;
    }
  }
  paused.add(page);
}

export async function statusAfterSettings(page) {
  await pauseOnce(page);
  await page.getByRole('button', { name: /^Back to/ }).click();
  return statusLine(page).innerText();
}

// Scripts the stand-in's answer to `name` from now on (see standInHost.mjs);
// null lets the back end answer again.
export const script = (page, name, rule) =>
  page.evaluate(([n, r]) => (r ? window.__standIn.script(n, r) : window.__standIn.release(n)), [name, rule]);

// Every call the page made from the `from`th on: [name, args].
export const callsFrom = (page, from = 0) =>
  page.evaluate((start) => window.__standIn.log.slice(start).map((call) => [call.name, call.args]), from);
export const callCount = (page) => page.evaluate(() => window.__standIn.log.length);

// Waits until a call of `name` has been made after the `from`th.
export const waitForCall = (page, name, from = 0) =>
  page.waitForFunction(([n, start]) => window.__standIn.log.slice(start).some((call) => call.name === n), [name, from]);

// The windowed card list of the tab `testId`; it carries the number of its
// entries in data-entries.
export const cardList = (page, testId) => page.locator(`[data-testid="${testId}"] [data-entries]`);

// Scrolls the nearest ancestor that scrolls the list of tab `testId` to
// `fraction` of its range.
export const scrollListTo = (page, testId, fraction) =>
  cardList(page, testId).evaluate((list, at) => {
    let element = list.parentElement;
    while (!['auto', 'scroll'].includes(getComputedStyle(element).overflowY)) element = element.parentElement;
    element.scrollTop = at * (element.scrollHeight - element.clientHeight);
  }, fraction);

// Waits until the top, middle and bottom of what the window shows of that
// list show cards (or the gaps between them), never a spacer.
export const listCoveredByCards = (page, testId) =>
  page.waitForFunction((selector) => {
    const list = document.querySelector(selector);
    let element = list.parentElement;
    while (!['auto', 'scroll'].includes(getComputedStyle(element).overflowY)) element = element.parentElement;
    const { left, top, width, bottom } = element.getBoundingClientRect();
    const from = Math.max(top, list.getBoundingClientRect().top);
    const end = Math.min(bottom, window.innerHeight);
    return [from + 2, (from + end) / 2, end - 2].every((y) => {
      const hit = document.elementFromPoint(left + width / 2, y);
      return element.contains(hit) && hit.closest('[data-spacer]') === null;
    });
  }, `[data-testid="${testId}"] [data-entries]`);

// Collects the page's `local-data-changed` events in window.__localEdits.
export const countLocalEdits = (page) =>
  page.evaluate(() => {
    window.__localEdits = 0;
    window.addEventListener('local-data-changed', () => {
      window.__localEdits += 1;
    });
  });

// The AI endpoint stand-in as a process of its own on 127.0.0.1; it
// answers every generate request with 200 unless scripted otherwise.
export async function startAiEndpoint() {
  const child = spawn('/usr/bin/python3', [path.join(repo, 'tests', 'servers', 'ai_endpoint.py')], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const { value } = await lines.next();
  const { url } = JSON.parse(value);
  return {
    url,
    async requests() {
      child.stdin.write(`${JSON.stringify({ op: 'requests' })}\n`);
      return JSON.parse((await lines.next()).value).requests;
    },
    async close() {
      child.stdin.end();
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}

// A loopback port nothing listens on: bound, then closed.
export async function closedLoopbackPort() {
  const server = createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}
