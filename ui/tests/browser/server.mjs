// The browser tests' server on 127.0.0.1: serves the built page and pipes
// the test bridge's calls to build/vantaro-driver, one driver per server,
// with its own data folder. Platform operations are recorded and answered
// with null (there is no window to act on in a browser).
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const buildDir = path.resolve(process.env.VANTARO_BUILD_DIR ?? path.join(uiDir, '..', 'build'));
export const distDir = path.join(buildDir, 'ui-dist');
export const driverPath = process.env.VANTARO_DRIVER ?? path.join(buildDir, 'vantaro-driver');

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
};

function startDriver(dataDir) {
  const env = { ...process.env, XDG_DATA_HOME: dataDir, no_proxy: '127.0.0.1,localhost,::1' };
  for (const key of ['http_proxy', 'https_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'all_proxy', 'ALL_PROXY']) {
    delete env[key];
  }
  const child = spawn(driverPath, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const pending = new Map();
  let nextId = 1;
  createInterface({ input: child.stdout }).on('line', (line) => {
    const message = JSON.parse(line);
    if (!('id' in message)) return; // events: nothing listens in these tests yet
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

function serveFile(url, response) {
  const relative = decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname);
  const file = path.resolve(distDir, `.${relative}`);
  if (!file.startsWith(distDir + path.sep) || !existsSync(file)) {
    response.writeHead(404, { 'content-type': 'text/plain' }).end('Not found');
    return;
  }
  const type = TYPES[path.extname(file)] ?? 'application/octet-stream';
  response.writeHead(200, { 'content-type': type }).end(readFileSync(file));
}

export async function startTestServer() {
  for (const [what, file] of [['the built page', path.join(distDir, 'index.html')], ['the driver', driverPath]]) {
    if (!existsSync(file)) throw new Error(`${what} is missing (${file}): build first (scripts/test.sh does)`);
  }
  const dataDir = mkdtempSync(path.join(tmpdir(), 'vantaro-browser.'));
  const driver = startDriver(dataDir);
  const operations = [];
  const requests = [];
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    requests.push(`${request.method} ${url.pathname}`);
    if (request.method === 'POST' && url.pathname === '/invoke') {
      const { cmd, args } = await body(request);
      const answer = await driver.call(cmd, args);
      response.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(answer));
    } else if (request.method === 'POST' && url.pathname === '/operation') {
      operations.push(await body(request));
      response.writeHead(200, { 'content-type': 'application/json' }).end('{"status":"resolved","value":null}');
    } else {
      serveFile(url, response);
    }
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    operations,
    requests,
    call: (cmd, args) => driver.call(cmd, args),
    async close() {
      server.close();
      await driver.close();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
