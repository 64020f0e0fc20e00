// Shared by the browser tests: Debian's Chromium with the project's flags,
// a test server per test, the stand-in host, the probe that decides which
// tests wait for a back-end command still to be built, and a few readings.
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { startTestServer } from './server.mjs';
import { installStandInHost } from './standInHost.mjs';

export const FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
];

// The window's size.
export const WINDOW = { width: 1400, height: 650 };

let browser;
export function useBrowser() {
  before(async () => {
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
  });
  after(async () => browser?.close());
  return () => browser;
}

// Runs `run(server, page)` against a fresh back end; the page has the
// stand-in host unless `standIn` is false. `prepare(server)` runs before
// the page exists (to store data through the driver).
export async function withPage({ rules = {}, standIn = true, viewport = WINDOW, root, entry, prepare } = {}, run) {
  const server = await startTestServer(root ? { root, entry } : {});
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  try {
    if (standIn) await installStandInHost(page, rules);
    if (prepare) await prepare(server);
    await run(server, page);
    if (errors.length) throw errors[0];
  } finally {
    await page.close();
    await server.close();
  }
}

// The commands still answering "Not built yet: {name}": one driver call per
// command at the start of the run decides. Maps each to its skip text.
export async function notBuiltYet(probes) {
  const server = await startTestServer();
  const found = new Map();
  try {
    for (const [name, args] of Object.entries(probes)) {
      const { value } = await server.call(name, args);
      const text = typeof value === 'string' ? value : value?.message;
      if (text === `Not built yet: ${name}`) found.set(name, text);
    }
  } finally {
    await server.close();
  }
  return found;
}

// The inbox watcher answers null whether it is built or not; it counts as
// built when, started for an account on a closed port, it reports its
// failed connection as an event within two seconds.
export async function idleWatcherBuilt() {
  const server = await startTestServer();
  try {
    await storeAccounts(server, ['Probe', 'probe@example.test']);
    const { value } = await server.call('accountList', {});
    const accountId = value.accounts[0].id;
    await server.call('imapIdleStart', { accountId, mailbox: 'INBOX' });
    for (let waited = 0; waited < 2000 && server.events.length === 0; waited += 50) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await server.call('imapIdleStop', { accountId });
    return server.events.length > 0;
  } finally {
    await server.close();
  }
}

// The skip option of a test that needs `names`: the first not built, or
// false when all are.
export const skipUnless = (notBuilt, ...names) => notBuilt.get(names.find((name) => notBuilt.has(name))) ?? false;

// An account as the driver stores it. Every host is a loopback address:
// with no server wanted, a closed port on 127.0.0.1.
export const accountArgs = (label, username) => ({
  label,
  host: '127.0.0.1',
  port: 9,
  username,
  password: 'secret',
  useTls: true,
  smtpHost: '127.0.0.1',
  smtpPort: 9,
  smtpUsername: username,
  smtpPassword: 'secret',
  smtpUseTls: true,
  displayName: label,
  signature: '',
});

export async function storeAccounts(server, ...accounts) {
  for (const [label, username] of accounts) {
    const { value } = await server.call('accountAdd', accountArgs(label, username));
    if (value?.ok !== true) throw new Error(`accountAdd failed: ${JSON.stringify(value)}`);
  }
}

// The start-up makes twelve calls (the sync loop's round trip and the
// start-up sync's second one included).
export const STARTUP_CALLS = 12;

// Opens the page with its clock installed and, unless the test holds some
// of them, waits until every start-up call has been answered, so no late
// answer overwrites a status the test reads. Status texts are read with
// the clock paused (timers of the mail view would overwrite them).
export async function openPage(server, page, { settled = true } = {}) {
  await page.clock.install();
  await page.goto(`${server.url}/index.html`);
  await page.getByRole('img', { name: 'Vantaro' }).waitFor();
  if (settled) {
    await page.waitForFunction(
      (count) => window.__standIn.log.length >= count && window.__standIn.unsettled() === 0,
      STARTUP_CALLS,
    );
  }
}

// Pauses the page clock just ahead of its time. On a loaded machine the
// page's time can pass the chosen moment before the pause arrives; then it
// tries again from the new time.
export async function pauseClock(page) {
  for (let attempt = 1; ; attempt += 1) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + 10 * attempt);
      return;
    } catch (error) {
      if (attempt >= 10 || !String(error?.message).includes('to the past')) throw error;
    }
  }
}

export const statusLine = (page) => page.getByRole('status');

export const box = async (locator) => {
  const { x, y, width, height } = await locator.boundingBox();
  return { x, y, width, height };
};

export const style = (locator, property) =>
  locator.evaluate((element, name) => getComputedStyle(element)[name], property);

// The page's own confirmation, question or notice, answered as a user
// does: waits for it, reads its title and message, types `text` into a
// question, presses the button labelled `button` and waits for it to
// close. Returns {kind, title, message}.
export async function answerPageDialog(page, button, { text } = {}) {
  const dialog = page.locator('[data-page-dialog]');
  await dialog.waitFor();
  const kind = await dialog.getAttribute('data-page-dialog');
  const title = await dialog.locator('h3').innerText();
  const message = (await dialog.locator('p').count()) > 0 ? await dialog.locator('p').innerText() : '';
  if (text !== undefined) await dialog.getByRole('textbox').fill(text);
  await dialog.getByRole('button', { name: button, exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
  return { kind, title, message };
}
