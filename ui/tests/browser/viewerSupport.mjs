// Helpers of the body viewer's browser tests: the harness page, a loopback server that only counts what reaches it, the
// viewer mounted with props, its frame, and image answers chosen by URL.
import { once } from 'node:events';
import { createServer } from 'node:http';
import { harnessDir } from './server.mjs';

export { harnessDir };

export { ensureHarnessBuilt as buildHarness } from './harnessBuild.mjs';

// A loopback server that answers 404 and counts connections and requests.
export async function countingServer() {
  const requests = [];
  let connections = 0;
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(404).end();
  });
  server.on('connection', () => {
    connections += 1;
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    connections: () => connections,
    close: () => {
      server.closeAllConnections();
      server.close();
    },
  };
}

export async function openHarness(server, page) {
  await page.goto(`${server.url}/harness.html`);
  await page.waitForFunction(() => window.__harness);
  // Every "open-compose" the page raises.
  await page.evaluate(() => {
    window.__composeEvents = [];
    window.addEventListener('open-compose', (event) => window.__composeEvents.push(event.detail));
  });
}

export const mount = (page, component, props) =>
  page.evaluate(([c, p]) => window.__harness.mount({ component: c, props: p }), [component, props]);

export const frameElement = (page) => page.locator('iframe[title="email_content"]');

// The message frame (Playwright reaches into it whatever its origin),
// once its script has run.
export async function messageFrame(page) {
  const handle = await frameElement(page).elementHandle();
  const frame = await handle.contentFrame();
  await frame.waitForLoadState('load');
  return frame;
}

export const imageStates = (frame) =>
  frame.evaluate(() => [...document.querySelectorAll('img')].map((img) => img.getAttribute('data-remote-state')));

export const fetchCalls = (page) =>
  page.evaluate(() => window.__standIn.log.filter((c) => c.name === 'emailFetchRemoteImage').map((c) => c.args));

// A 1×1 PNG.
export const PNG_DATA_URL =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

// Answers the page's emailFetchRemoteImage calls with answer(args) (a
// value, or {reject}); other commands go on to the back end. `delay` ms
// per answer; reports the most calls open at once.
export async function answerImages(page, answer, { delay = 0 } = {}) {
  const stats = { open: 0, most: 0, calls: 0 };
  await page.route('**/host/invoke', async (route) => {
    const { cmd, args } = JSON.parse(route.request().postData() ?? '{}');
    if (cmd !== 'emailFetchRemoteImage') return route.continue();
    stats.calls += 1;
    stats.open += 1;
    stats.most = Math.max(stats.most, stats.open);
    if (delay) await new Promise((resolve) => setTimeout(resolve, delay));
    const outcome = answer(args);
    stats.open -= 1;
    const body = outcome && 'reject' in outcome
      ? { status: 'rejected', value: outcome.reject }
      : { status: 'resolved', value: outcome };
    return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
  });
  return stats;
}
