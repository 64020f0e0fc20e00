// The component harness (its own Vite entry, built here beside the page,
// never embedded): a theme from storage or another device cannot make the
// page load anything, whatever its values say; the rest of it still draws.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { createServer } from 'node:http';
import { before, test } from 'node:test';
import { ensureHarnessBuilt } from './harnessBuild.mjs';
import { harnessDir } from './server.mjs';
import { style, useBrowser, withPage } from './support.mjs';


useBrowser();

before(ensureHarnessBuilt);

// A loopback server that only counts what reaches it.
async function countingServer() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(404).end();
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { url: `http://127.0.0.1:${server.address().port}`, requests, close: () => server.close() };
}

const LIGHT_HEADER = 'rgb(248, 250, 252)';

test('url() in a theme, plain or as a var() or env() fallback, loads nothing and leaves only that property unset', async () => {
  const counter = await countingServer();
  const u = counter.url;
  try {
    await withPage({ root: harnessDir, entry: 'harness.html' }, async (server, page) => {
      await page.goto(`${server.url}/harness.html`);
      await page.waitForFunction(() => window.__harness);
      await page.evaluate(
        ([url]) =>
          window.__harness.mount({
            state: {
              activeTheme: {
                ...window.__harness.presets.light,
                inputPlaceholder: `red;} body{background:url(${url}/x)}`,
                panelBackground: `url(${url}/y)`,
              },
            },
          }),
        [u],
      );
      const header = page.locator('header');
      await header.waitFor();
      assert.equal(await style(header, 'backgroundColor'), LIGHT_HEADER);
      const pane = page.getByTestId('list-pane');
      assert.equal(await style(pane, 'backgroundImage'), 'none');
      assert.equal(await style(pane, 'backgroundColor'), 'rgba(0, 0, 0, 0)');
      const sheet = await page.locator('style').first().textContent();
      assert.ok(!sheet.includes('url('), sheet);
      assert.match(sheet, /::placeholder \{ opacity: 0\.7; \}/);

      await page.evaluate(
        ([url]) =>
          window.__harness.setState({
            activeTheme: {
              ...window.__harness.presets.light,
              panelBackground: `var(--x, url(${url}/z))`,
              bodyBackground: `env(x, url(${url}/w))`,
            },
          }),
        [u],
      );
      assert.equal(await style(pane, 'backgroundImage'), 'none');
      assert.equal(await style(page.locator('body'), 'backgroundImage'), 'none');
      assert.equal(await style(page.locator('html'), 'backgroundImage'), 'none');
      assert.equal(await style(page.getByTestId('page-frame'), 'backgroundImage'), 'none');
      assert.equal(await style(header, 'backgroundColor'), LIGHT_HEADER);
      // The placeholder colour is back with a drawable value.
      assert.match(await page.locator('style').first().textContent(), /::placeholder \{ color: #94a3b8 !important;/);
      // Time for any load the page might still start.
      await page.waitForLoadState('networkidle');
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    });
    assert.deepEqual(counter.requests, []);
  } finally {
    counter.close();
  }
});
