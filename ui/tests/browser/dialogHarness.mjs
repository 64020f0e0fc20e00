// The harness page for the dialog tests.

export { ensureHarnessBuilt as buildHarness } from './harnessBuild.mjs';

export async function openHarness(server, page) {
  await page.goto(`${server.url}/harness.html`);
  await page.waitForFunction(() => window.__harness);
}

// Mounts one harness component afresh (after an empty one, so nothing of
// the last mount stays) and clears the callback log.
export const mountComponent = (page, component, props = {}, state = {}) =>
  page.evaluate(
    async ([c, p, s]) => {
      window.__dialogCalls = [];
      window.__harness.mount({ component: 'Blank' });
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      window.__harness.mount({ component: c, props: p, state: s });
    },
    [component, props, state],
  );

export const dialogCalls = (page) => page.evaluate(() => window.__dialogCalls.map((call) => call.name));
