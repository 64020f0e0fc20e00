// What the compose and address-book browser tests share: an account whose
// mail goes through the test servers (aiosmtpd for SMTP, Dovecot for the
// Sent copy), the spool records of one send, a loopback AI stand-in, a
// loopback server that only counts requests, and the harness page.
import { execFileSync } from 'node:child_process';
import { once } from 'node:events';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { after, before } from 'node:test';
import { ensureHarnessBuilt } from './harnessBuild.mjs';
import { harnessDir, startTestServer } from './server.mjs';
import { installStandInHost } from './standInHost.mjs';
import { accountArgs, WINDOW } from './support.mjs';

// The IMAP user of these tests: its login is a full address (the From of
// what they send) and it has a Sent mailbox.
export const COMPOSE_USER = 'compose@example.test';

export const mailServers = () =>
  process.env.VANTARO_MAIL_SERVERS === '1' && (process.env.VANTARO_IMAP_EXTRA_USERS ?? '').split(/\s+/).includes(COMPOSE_USER);

function ensureSentMailbox() {
  const listed = execFileSync('doveadm', ['-c', process.env.VANTARO_DOVECOT_CONF, 'mailbox', 'list', '-u', COMPOSE_USER]).toString();
  if (!listed.split('\n').includes('Sent')) {
    execFileSync('doveadm', ['-c', process.env.VANTARO_DOVECOT_CONF, 'mailbox', 'create', '-u', COMPOSE_USER, 'Sent']);
  }
}

// Stores an account that sends through the test servers (or, without them,
// one on a closed port) and returns its summary.
// `user` other than the compose user keeps its mailboxes as they are;
// `password` replaces the user's IMAP password.
export async function storeSendingAccount(server, { signature = '', user = COMPOSE_USER, password } = {}) {
  const env = process.env;
  let args = accountArgs('Compose', user);
  if (mailServers()) {
    if (user === COMPOSE_USER) ensureSentMailbox();
    args = {
      ...args,
      host: env.VANTARO_IMAP_HOST,
      port: Number(env.VANTARO_IMAP_PORT),
      password: password ?? env.VANTARO_IMAP_EXTRA_PASSWORD,
      smtpHost: env.VANTARO_SMTP_HOST,
      smtpPort: 465,
      smtpUsername: env.VANTARO_SMTP_USER,
      smtpPassword: env.VANTARO_SMTP_PASSWORD,
    };
  }
  const { value } = await server.call('accountAdd', { ...args, signature });
  if (value?.ok !== true) throw new Error(`accountAdd failed: ${JSON.stringify(value)}`);
  const list = await server.call('accountList', {});
  return list.value.accounts.at(-1);
}

// The raw messages the SMTP test servers accepted for a recipient holding `token`.
export function spooled(token) {
  const dir = process.env.VANTARO_SMTP_SPOOL;
  const found = [];
  for (const name of readdirSync(dir).filter((n) => n.endsWith('.json')).sort()) {
    const record = JSON.parse(readFileSync(path.join(dir, name), 'utf8'));
    if (record.rcpt_tos.some((rcpt) => rcpt.includes(token))) found.push(Buffer.from(record.data_b64, 'base64').toString('utf8'));
  }
  return found;
}

// The decoded text of the first part of `type` (such as "text/html") of a
// raw message; null when it has none.
export function partOf(raw, type) {
  const start = raw.search(new RegExp(`^Content-Type: ${type}\\b`, 'im'));
  if (start === -1) return null;
  const headEnd = raw.indexOf('\r\n\r\n', start);
  const head = raw.slice(start, headEnd);
  const rest = raw.slice(headEnd + 4);
  const body = rest.slice(0, rest.search(/\r\n--|$/));
  const encoding = (head.match(/^Content-Transfer-Encoding:\s*(\S+)/im)?.[1] ?? '').toLowerCase();
  if (encoding === 'base64') return Buffer.from(body, 'base64').toString('utf8');
  if (encoding !== 'quoted-printable') return body;
  const bytes = body.replace(/=\r\n/g, '').replace(/=([0-9A-F]{2})/gi, (_, hex) => String.fromCharCode(Number.parseInt(hex, 16)));
  return Buffer.from(bytes, 'latin1').toString('utf8');
}

// One header of a raw message, folded lines joined.
export function headerOf(raw, name) {
  const head = raw.split('\r\n\r\n')[0].replace(/\r\n[ \t]+/g, ' ');
  const line = head.split('\r\n').find((l) => l.toLowerCase().startsWith(`${name.toLowerCase()}:`));
  return line === undefined ? null : line.slice(name.length + 1).trim();
}

async function listen(handler) {
  const server = createServer(handler);
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { server, url: `http://127.0.0.1:${server.address().port}` };
}

// Answers POST /api/generate as the AI endpoint does, with `response`;
// keeps the request bodies.
export async function aiStandIn(response) {
  const prompts = [];
  const { server, url } = await listen(async (request, reply) => {
    const chunks = [];
    for await (const chunk of request) chunks.push(chunk);
    if (request.method === 'POST' && request.url === '/api/generate') {
      prompts.push(JSON.parse(Buffer.concat(chunks).toString('utf8')));
      reply.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify({ response, done: true }));
    } else {
      reply.writeHead(404).end();
    }
  });
  return { url, prompts, close: () => server.close() };
}

// A loopback server that only counts what reaches it.
export async function countingServer() {
  const requests = [];
  const { server, url } = await listen((request, reply) => {
    requests.push(request.url);
    reply.writeHead(404).end();
  });
  return { url, requests, close: () => server.close() };
}

export const harness = { root: harnessDir, entry: 'harness.html' };

// Mounts a harness component with the given state and waits for it.
export async function mountHarness(server, page, { component = 'ComposeBench', props = {}, state = {} } = {}) {
  await page.clock.install();
  await page.goto(`${server.url}/harness.html`);
  await page.waitForFunction(() => window.__harness);
  await page.evaluate((options) => window.__harness.mount(options), { component, props, state });
}

// The calls of one name the page made, with their arguments.
export const callsOf = (page, name) =>
  page.evaluate((n) => window.__standIn.log.filter((call) => call.name === n).map((call) => call.args), name);

// Waits until `condition` (run in the page with `arg`) holds. Polled from
// here: the page's own timers and frames belong to the installed clock.
export async function until(page, condition, arg, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await page.evaluate(condition, arg)) return;
    if (Date.now() > end) throw new Error(`condition not met: ${condition}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// One test server for the built page and one for the harness, shared by
// the tests of a file (each test gets a page of its own). `prepare(servers)`
// runs once both stand.
export function sharedServers(prepare) {
  const servers = {};
  before(async () => {
    await ensureHarnessBuilt();
    // Each server is kept as soon as it stands, so that `after` stops it
    // even when the other failed to start (a driver left running would
    // keep the test file from ever ending).
    await Promise.all([
      startTestServer().then((server) => (servers.page = server)),
      startTestServer(harness).then((server) => (servers.harness = server)),
    ]);
    await prepare?.(servers);
  });
  after(async () => {
    await Promise.all([servers.page?.close(), servers.harness?.close()]);
  });
  return servers;
}

// Runs `run(page)` on a new page with the stand-in host; a page error fails
// the test.
export async function withNewPage(browser, { rules = {}, viewport = WINDOW } = {}, run) {
  const page = await browser().newPage({ viewport });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  try {
    await installStandInHost(page, rules);
    await run(page);
    if (errors.length) throw errors[0];
  } finally {
    await page.close();
  }
}
