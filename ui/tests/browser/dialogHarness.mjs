// The harness page for the dialog tests, built into a folder of its own (the
// test files run in parallel, and another one builds the shared folder).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildDir } from './server.mjs';

const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export function buildHarness(name) {
  const outDir = path.join(buildDir, `ui-harness-${name}`);
  const vite = path.join(uiDir, 'node_modules', '.bin', 'vite');
  const built = spawnSync(
    vite,
    ['build', '--config', 'vite.harness.config.js', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'warn'],
    { cwd: uiDir, stdio: 'inherit' },
  );
  assert.equal(built.status, 0, 'the harness page did not build');
  return outDir;
}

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
