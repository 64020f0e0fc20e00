// Figures of the floating text windows (a measurement, not a test):
//   node bench/dialogs-bench.mjs [--runs N] [--mib M] [--baseline <git ref>]
// On the harness page in Debian's Chromium with the browser tests' flags:
// - drawing: the time from handing the raw-source window a source of M MiB
//   (10 by default; a message with a large Base64 attachment, lines of 76
//   characters) to the first frame painted with it, median and largest of
//   N showings (5 by default), beside the same for a 10 KiB source;
// - dragging: the gaps between animation frames while the window's header
//   is dragged for one second (pointer moves every 8 ms, as a mouse sends
//   them), with the M MiB source and with the small one: median, p95 and
//   largest over N drags.
// With --baseline, the same figures follow for the harness page of that
// commit, built with this checkout's packages.
// Builds the harness page (build/ui-harness) when it is out of date; needs
// build/vantaro-driver (or VANTARO_DRIVER) for the test server.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startTestServer } from '../tests/browser/server.mjs';
import { buildHarness } from '../tests/browser/dialogHarness.mjs';
import { dragFrameGaps } from './dragSupport.mjs';
import { FLAGS, WINDOW } from '../tests/browser/support.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at === -1 ? fallback : process.argv[at + 1];
};
const runs = Number(option('--runs', '5'));
const mib = Number(option('--mib', '10'));
const baseline = option('--baseline', null);
const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// The harness page of another commit.
function buildHarnessAt(ref) {
  const work = mkdtempSync(path.join(tmpdir(), 'vantaro-bench-harness.'));
  const archive = execFileSync('git', ['archive', ref, '.'], { cwd: uiDir, maxBuffer: 1 << 28 });
  spawnSync('tar', ['-x', '-C', work], { input: archive });
  symlinkSync(path.join(uiDir, 'node_modules'), path.join(work, 'node_modules'));
  const vite = path.join(uiDir, 'node_modules', '.bin', 'vite');
  const outDir = path.join(work, 'dist');
  const built = spawnSync(vite, ['build', '--config', 'vite.harness.config.js', '--outDir', outDir, '--logLevel', 'warn'], {
    cwd: work,
    stdio: 'inherit',
  });
  if (built.status !== 0) throw new Error(`the harness page of ${ref} did not build`);
  return { dir: outDir, remove: () => rmSync(work, { recursive: true, force: true }) };
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}
const ms = (n) => `${n.toFixed(1)} ms`;

// Builds a raw source of about `bytes` characters in the page and keeps it
// in window.__source.
const makeSource = (page, bytes) =>
  page.evaluate((size) => {
    const head = 'From: a@example.test\r\nTo: b@example.test\r\nSubject: large\r\nMIME-Version: 1.0\r\n' +
      'Content-Type: multipart/mixed; boundary="b"\r\n\r\n--b\r\nContent-Type: application/octet-stream\r\n' +
      'Content-Transfer-Encoding: base64\r\n\r\n';
    const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    const lines = [];
    let seed = 7;
    for (let i = 0; i < 64; i += 1) {
      let line = '';
      for (let j = 0; j < 76; j += 1) {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        line += alphabet[seed % 64];
      }
      lines.push(line);
    }
    const block = `${lines.join('\r\n')}\r\n`;
    window.__source = head + block.repeat(Math.max(1, Math.floor((size - head.length) / block.length))) + '--b--\r\n';
    return window.__source.length;
  }, bytes);

// Shows the window with window.__source; resolves with the time from the
// hand-over to the first frame painted after the window is in the page.
const drawTime = (page) =>
  page.evaluate(async () => {
    window.__harness.mount({ component: 'Blank' });
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const started = performance.now();
    window.__harness.mount({ component: 'RawSourceWindow', props: { rawSource: window.__source } });
    await new Promise((resolve) => {
      const seen = () => document.querySelector('[data-testid="raw-source-window"] pre');
      if (seen()) resolve();
      else {
        const observer = new MutationObserver(() => {
          if (seen()) {
            observer.disconnect();
            resolve();
          }
        });
        observer.observe(document.body, { childList: true, subtree: true });
      }
    });
    // The frame that draws it: after its animation-frame step the page lays
    // out and paints; the task after that runs once the frame is done.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return performance.now() - started;
  });

// Two loops of a figure eight over 400 × 240 px in one second, by the
// raw source window's header.
async function dragGaps(page) {
  const header = page.locator('[data-testid="raw-source-window"] .modal-header');
  const { x, y } = await header.boundingBox();
  const from = { x: x + 200, y: y + 15 };
  return dragFrameGaps(page, from, (elapsed) => {
    const angle = (2 * Math.PI * 2 * elapsed) / 1000;
    return { x: from.x + 200 * Math.sin(angle), y: from.y + 120 * (1 - Math.cos(angle)) };
  });
}

async function measure(page, bytes, label) {
  const size = await makeSource(page, bytes);
  const draws = [];
  const gaps = [];
  for (let run = 0; run < runs; run += 1) {
    draws.push(await drawTime(page));
    const drag = await dragGaps(page);
    gaps.push(...drag.gaps);
  }
  const sortedDraws = [...draws].sort((a, b) => a - b);
  const sortedGaps = gaps.sort((a, b) => a - b);
  console.log(
    `${label} (${(size / 1048576).toFixed(2)} MiB): drawn after ${ms(percentile(sortedDraws, 50))} median, ` +
      `${ms(sortedDraws.at(-1))} largest (${draws.map((d) => d.toFixed(0)).join(', ')})`,
  );
  console.log(
    `${label}: header drag frame time median ${ms(percentile(sortedGaps, 50))}, p95 ${ms(percentile(sortedGaps, 95))}, ` +
      `largest ${ms(sortedGaps.at(-1))} over ${runs} drags`,
  );
}

async function measureHarness(browser, harnessDir, label) {
  const server = await startTestServer({ root: harnessDir, entry: 'harness.html' });
  const page = await browser.newPage({ viewport: WINDOW });
  try {
    await page.goto(`${server.url}/harness.html`);
    await page.waitForFunction(() => window.__harness);
    await measure(page, 10 * 1024, `${label}small source`);
    await measure(page, mib * 1048576, `${label}large source`);
  } finally {
    await page.close();
    await server.close();
  }
}

async function main() {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
  try {
    await measureHarness(browser, await buildHarness(), '');
    if (baseline) {
      const old = buildHarnessAt(baseline);
      try {
        await measureHarness(browser, old.dir, `at ${baseline}: `);
      } finally {
        old.remove();
      }
    }
    console.log('goals: large source drawn <= 1000 ms after the answer; drag frame time p95 <= 25 ms');
  } finally {
    await browser.close();
  }
}

await main();
