// The built page in Debian's Chromium against the real back end through
// vantaro-driver.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startTestServer } from './server.mjs';

const FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
];

let browser;
before(async () => {
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
});
after(async () => browser?.close());

async function withServer(run) {
  const server = await startTestServer();
  const page = await browser.newPage();
  try {
    await run(server, page);
  } finally {
    await page.close();
    await server.close();
  }
}

test('the page shows the stored language from the back end and its buttons reach the bridge', async () => {
  await withServer(async (server, page) => {
    assert.deepEqual(await server.call('languageSet', { lang: 'es' }), { status: 'resolved', value: null });
    await page.goto(`${server.url}/index.html?bridge=${encodeURIComponent(server.url)}`);
    await page.getByRole('button', { name: 'Nuevo mensaje' }).waitFor();
    const recorded = page.waitForResponse((r) => r.url() === `${server.url}/operation`);
    await page.getByRole('button', { name: '✕' }).click();
    await recorded;
    assert.deepEqual(server.operations, [{ name: 'window.close', args: {} }]);
  });
});

test('without ?bridge the page never calls the test server', async () => {
  await withServer(async (server, page) => {
    await page.goto(`${server.url}/index.html`);
    await page.getByRole('img', { name: 'Vantaro' }).waitFor();
    // Let the start-up effects and their (rejected) calls run.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    assert.equal(await page.getByRole('button', { name: 'New Message' }).count(), 1);
    assert.deepEqual(server.requests.filter((r) => r.startsWith('POST')), []);
  });
});
