// The browser tests' server on 127.0.0.1: serves the built page and pipes
// the page's calls to build/vantaro-driver, one driver per server, with its
// own HOME, data folder and unlocked private keyring, the mail test
// servers' environment and no proxy. Two ways in, both on the page's own
// origin:
// - POST /invoke and /operation: the ?bridge= test bridge (platform
//   operations are recorded and answered with null);
// - POST /host/invoke and GET /host/events: the stand-in desktop host
//   (standInHost.mjs); every event line the driver writes goes to the pages
//   connected to the event stream.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const buildDir = path.resolve(process.env.VANTARO_BUILD_DIR ?? path.join(uiDir, '..', 'build'));
export const distDir = path.join(buildDir, 'ui-dist');
export const harnessDir = path.join(buildDir, 'ui-harness');
export const driverPath = process.env.VANTARO_DRIVER ?? path.join(buildDir, 'vantaro-driver');

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
};

const PROXY_VARIABLES = ['http_proxy', 'https_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'all_proxy', 'ALL_PROXY'];

// The environment the test servers' script exported (SSL_CERT_FILE, the
// addresses), without proxies, display or sync service, plus `extra`.
function driverEnv(extra) {
  const env = { ...process.env, no_proxy: '127.0.0.1,localhost,::1', NO_PROXY: '127.0.0.1,localhost,::1' };
  for (const key of [...PROXY_VARIABLES, 'DISPLAY', 'WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'VANTARO_SYNC_URL']) {
    delete env[key];
  }
  return { ...env, ...extra };
}

// A D-Bus session of its own with an unlocked gnome-keyring, held open
// until stop(). Resolves with the session's environment.
async function startKeyring(home) {
  const runtime = path.join(home, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const env = driverEnv({ HOME: home, XDG_RUNTIME_DIR: runtime });
  const script =
    'printf %s "$1" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1\n' +
    'echo "$DBUS_SESSION_BUS_ADDRESS"\n' +
    'exec cat >/dev/null\n';
  const child = spawn('dbus-run-session', ['--', 'sh', '-c', script, 'keyring-session', 'vantaro-test'], {
    env,
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  const [line] = await Promise.race([
    once(createInterface({ input: child.stdout }), 'line'),
    once(child, 'exit').then(() => {
      throw new Error('the keyring session did not start');
    }),
  ]);
  return {
    env: { ...env, DBUS_SESSION_BUS_ADDRESS: line.trim() },
    async stop() {
      child.stdin.end();
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}

// The sync service's stand-in (tests/servers/sync_service.py: it accepts
// every row and sends none), served until stop(), with its token stored in
// the keyring of `keyringEnv`. Resolves with its URL.
async function startSyncService(keyringEnv) {
  const script = path.join(uiDir, '..', 'tests', 'servers', 'sync_service.py');
  const child = spawn('/usr/bin/python3', [script], { env: driverEnv({}), stdio: ['pipe', 'pipe', 'inherit'] });
  const [line] = await Promise.race([
    once(createInterface({ input: child.stdout }), 'line'),
    once(child, 'exit').then(() => {
      throw new Error('the sync service stand-in did not start');
    }),
  ]);
  const store = spawn('secret-tool', ['store', '--label=Vantaro sync token', 'service', 'Vantaro', 'username', 'sync_token'], {
    env: keyringEnv,
    stdio: ['pipe', 'ignore', 'inherit'],
  });
  store.stdin.end('browser-test-token');
  const [code] = await once(store, 'exit');
  if (code !== 0) throw new Error('storing the sync token failed');
  return {
    url: JSON.parse(line).url,
    async stop() {
      child.stdin.end();
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}

function startDriver(env, onEvent) {
  const child = spawn(driverPath, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const pending = new Map();
  let nextId = 1;
  createInterface({ input: child.stdout }).on('line', (line) => {
    const message = JSON.parse(line);
    if (!('id' in message)) {
      onEvent(message);
      return;
    }
    pending.get(message.id)?.({ status: message.status, value: message.value });
    pending.delete(message.id);
  });
  return {
    call(cmd, args = {}) {
      const id = nextId++;
      return new Promise((resolve) => {
        pending.set(id, resolve);
        child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
      });
    },
    async close() {
      child.stdin.end();
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}

async function body(request) {
  const chunks = [];
  for await (const chunk of request) chunks.push(chunk);
  return JSON.parse(Buffer.concat(chunks).toString('utf8') || '{}');
}

function serveFile(root, url, response) {
  const relative = decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname);
  const file = path.resolve(root, `.${relative}`);
  if (!file.startsWith(root + path.sep) || !existsSync(file)) {
    response.writeHead(404, { 'content-type': 'text/plain' }).end('Not found');
    return;
  }
  const type = TYPES[path.extname(file)] ?? 'application/octet-stream';
  response.writeHead(200, { 'content-type': type }).end(readFileSync(file));
}

// `root`: the folder served (the built page, or the harness beside it,
// whose document is `entry`); `syncService`: the driver has a sync service
// configured (the stand-in), else none.
export async function startTestServer({ root = distDir, entry = 'index.html', syncService = false } = {}) {
  for (const [what, file] of [['the built page', path.join(root, entry)], ['the driver', driverPath]]) {
    if (!existsSync(file)) throw new Error(`${what} is missing (${file}): build first (scripts/test.sh does)`);
  }
  const home = mkdtempSync(path.join(tmpdir(), 'vantaro-browser.'));
  const dataDir = path.join(home, 'data');
  mkdirSync(dataDir);
  const keyring = await startKeyring(home);
  const sync = syncService ? await startSyncService(keyring.env) : null;
  const streams = new Set();
  const events = [];
  const syncEnv = sync ? { VANTARO_SYNC_URL: sync.url } : {};
  const driver = startDriver({ ...keyring.env, ...syncEnv, XDG_DATA_HOME: dataDir }, (line) => {
    events.push(line);
    const chunk = `data: ${JSON.stringify(line)}\n\n`;
    for (const stream of streams) stream.write(chunk);
  });
  const operations = [];
  const requests = [];
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    requests.push(`${request.method} ${url.pathname}`);
    if (request.method === 'POST' && (url.pathname === '/invoke' || url.pathname === '/host/invoke')) {
      const { cmd, args } = await body(request);
      const answer = await driver.call(cmd, args);
      response.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(answer));
    } else if (request.method === 'POST' && url.pathname === '/operation') {
      operations.push(await body(request));
      response.writeHead(200, { 'content-type': 'application/json' }).end('{"status":"resolved","value":null}');
    } else if (request.method === 'GET' && url.pathname === '/host/events') {
      response.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-store' });
      response.write(': connected\n\n');
      streams.add(response);
      request.on('close', () => streams.delete(response));
    } else {
      serveFile(root, url, response);
    }
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    operations,
    requests,
    // Every event line the driver wrote.
    events,
    call: (cmd, args) => driver.call(cmd, args),
    async close() {
      for (const stream of streams) stream.end();
      server.closeAllConnections();
      server.close();
      await driver.close();
      await sync?.stop();
      await keyring.stop();
      rmSync(home, { recursive: true, force: true });
    },
  };
}
