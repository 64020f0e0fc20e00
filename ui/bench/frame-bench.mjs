// Figures of the page (a measurement, not a test):
//   node bench/frame-bench.mjs [--runs N] [--baseline <git ref>]
// - the script's size as built (raw, gzip -9, and Brotli at the quality
//   the host's embedding uses), beside the page of <git ref> when given;
// - the page's own share of the start: first contentful paint in Chromium
//   (median of N loads), beside the other commit's page when given (the
//   window's start is measured by tests/host/measure.py);
// - frame times while the splitter is dragged for one second, in Debian's
//   Chromium with the browser tests' flags against the real back end: the
//   gaps between animation frames during each drag, their median, p95 and
//   largest, over N drags (5 by default).
// Needs build/ui-dist and build/vantaro-driver (scripts/test.sh builds them).
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { distDir, startTestServer } from '../tests/browser/server.mjs';
import { installStandInHost } from '../tests/browser/standInHost.mjs';
import { FLAGS, WINDOW } from '../tests/browser/support.mjs';
import { dragFrameGaps } from './dragSupport.mjs';

const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at === -1 ? fallback : process.argv[at + 1];
};
const runs = Number(option('--runs', '5'));
const baseline = option('--baseline', null);

function scriptSizes(dist) {
  const assets = path.join(dist, 'assets');
  const [script] = readdirSync(assets).filter((name) => name.endsWith('.js'));
  const bytes = readFileSync(path.join(assets, script));
  const brotli = brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY, [constants.BROTLI_PARAM_MODE]: constants.BROTLI_MODE_TEXT },
  });
  return { script, raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length, brotli: brotli.length };
}

// The page of another commit, built with this checkout's packages.
function buildAt(ref) {
  const work = mkdtempSync(path.join(tmpdir(), 'vantaro-bench-ui.'));
  const archive = execFileSync('git', ['archive', ref, '.'], { cwd: uiDir, maxBuffer: 1 << 28 });
  spawnSync('tar', ['-x', '-C', work], { input: archive });
  symlinkSync(path.join(uiDir, 'node_modules'), path.join(work, 'node_modules'));
  const vite = path.join(uiDir, 'node_modules', '.bin', 'vite');
  const built = spawnSync(vite, ['build', '--outDir', path.join(work, 'dist'), '--logLevel', 'warn'], {
    cwd: work,
    stdio: 'inherit',
  });
  if (built.status !== 0) throw new Error(`the page of ${ref} did not build`);
  return { dist: path.join(work, 'dist'), remove: () => rmSync(work, { recursive: true, force: true }) };
}

const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
const line = (label, s) => `${label}: ${s.script} ${kib(s.raw)} raw, ${kib(s.gzip)} gzip, ${kib(s.brotli)} brotli`;

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

// First contentful paint of a page served from `root`, in ms.
async function firstPaint(browser, root) {
  const server = await startTestServer({ root });
  const page = await browser.newPage({ viewport: WINDOW });
  try {
    await installStandInHost(page);
    await page.goto(`${server.url}/index.html`);
    return await page.evaluate(
      () =>
        new Promise((resolve) => {
          new PerformanceObserver((list) => {
            const entry = list.getEntries().find((e) => e.name === 'first-contentful-paint');
            if (entry) resolve(entry.startTime);
          }).observe({ type: 'paint', buffered: true });
        }),
    );
  } finally {
    await page.close();
    await server.close();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function firstPaints(browser, root) {
  const times = [];
  for (let run = 0; run < runs; run += 1) times.push(await firstPaint(browser, root));
  return `median ${median(times).toFixed(0)} ms (${times.map((t) => t.toFixed(0)).join(', ')})`;
}

async function dragFrames(browser) {
  const server = await startTestServer();
  const page = await browser.newPage({ viewport: WINDOW });
  try {
    await installStandInHost(page);
    await page.goto(`${server.url}/index.html`);
    const splitter = page.getByTestId('splitter');
    await splitter.waitFor();
    await page.waitForFunction(() => window.__standIn.log.length >= 12);
    // The drag starts once the start-up answers have been drawn.
    await page.waitForLoadState('networkidle');
    const { x, y, width } = await splitter.boundingBox();
    const startX = x + width / 2;
    const atY = y + 200;
    // Two sweeps out and back over 240 px in one second.
    return await dragFrameGaps(page, { x: startX, y: atY }, (elapsed) => ({
      x: startX + 120 - 120 * Math.cos((2 * Math.PI * 2 * elapsed) / 1000),
      y: atY,
    }));
  } finally {
    await page.close();
    await server.close();
  }
}

async function main() {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
  const current = scriptSizes(distDir);
  console.log(line('script as built', current));
  console.log(`first contentful paint in Chromium: ${await firstPaints(browser, distDir)}`);
  if (baseline) {
    const old = buildAt(baseline);
    try {
      const before = scriptSizes(old.dist);
      console.log(line(`script at ${baseline}`, before));
      console.log(`  change: ${kib(current.raw - before.raw)} raw, ${kib(current.brotli - before.brotli)} brotli`);
      console.log(`first contentful paint at ${baseline}: ${await firstPaints(browser, old.dist)}`);
    } finally {
      old.remove();
    }
  }

  try {
    const all = [];
    for (let run = 1; run <= runs; run += 1) {
      const { gaps, moves } = await dragFrames(browser);
      const sorted = [...gaps].sort((a, b) => a - b);
      all.push(...gaps);
      console.log(
        `splitter drag ${run}: ${gaps.length} frames, ${moves} pointer moves; frame time median ` +
          `${percentile(sorted, 50).toFixed(1)} ms, p95 ${percentile(sorted, 95).toFixed(1)} ms, largest ${sorted.at(-1).toFixed(1)} ms`,
      );
    }
    const sorted = all.sort((a, b) => a - b);
    console.log(
      `splitter drag, all ${runs} runs: frame time median ${percentile(sorted, 50).toFixed(1)} ms, ` +
        `p95 ${percentile(sorted, 95).toFixed(1)} ms (goal: p95 <= 25 ms)`,
    );
  } finally {
    await browser.close();
  }
}

await main();
