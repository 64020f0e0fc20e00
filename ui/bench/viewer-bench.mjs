// Figures of the message body viewer (a measurement, not a test):
//   node bench/viewer-bench.mjs [--runs N] [--baseline <git ref>]
// In Debian's Chromium with the browser tests' flags, on the component
// harness (built under the page's content policy) with the stand-in host,
// for a newsletter-like HTML body of 100 KB and of 1 MB, and two bodies of
// many elements: 20,000 nested divs (220 KB) and 100,000 spans (1.4 MB):
// - the viewer's steps alone (prepare and frame document, repeated on the
//   page without a frame), and beside them one DOMPurify call on the whole
//   body as it came (the least any preparation that sanitises it costs);
// - inside the viewer, the preparation (parse, rewrite, sanitise: the
//   viewer's own measure, from its start to its end however many slices
//   it takes), the longest task the page ran from showing the message
//   until the frame was in the page (tasks of 50 ms or more, as Chromium
//   reports them; "< 50 ms" when there was none), and the time from
//   showing the message until the frame is in the page (preparation,
//   frame document, React's render) and until the frame has loaded its
//   document (ready: the body parsed and laid out in the frame, its script
//   run);
// each the least, the median and the largest of N (7 by default), every
// opening a viewer of its own. Then whether a redraw of the pane with the
// same message replaced the frame. With --baseline, the same figures for
// the harness built from <git ref>, in the same run, after these.
// Needs build/ui-harness (built here) and the driver (VANTARO_DRIVER or
// build/vantaro-driver).
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startTestServer } from '../tests/browser/server.mjs';
import { installStandInHost } from '../tests/browser/standInHost.mjs';
import { FLAGS } from '../tests/browser/support.mjs';
import { buildHarness, harnessDir, mount } from '../tests/browser/viewerSupport.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at === -1 ? fallback : process.argv[at + 1];
};
const runs = Number(option('--runs', '7'));
const baseline = option('--baseline', null);
const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// The harness of another commit, built in a folder of its own.
function harnessAt(ref) {
  const work = mkdtempSync(path.join(tmpdir(), 'vantaro-bench-harness.'));
  const archive = execFileSync('git', ['archive', ref, '.'], { cwd: uiDir, maxBuffer: 1 << 28 });
  spawnSync('tar', ['-x', '-C', work], { input: archive });
  symlinkSync(path.join(uiDir, 'node_modules'), path.join(work, 'node_modules'));
  const vite = path.join(uiDir, 'node_modules', '.bin', 'vite');
  const dist = path.join(work, 'dist');
  const built = spawnSync(vite, ['build', '--config', 'vite.harness.config.js', '--outDir', dist, '--logLevel', 'warn'], {
    cwd: work,
    stdio: 'inherit',
  });
  if (built.status !== 0) throw new Error(`the harness of ${ref} did not build`);
  return { dist, remove: () => rmSync(work, { recursive: true, force: true }) };
}

// Blocks of a typical newsletter: a table row with styled cells, a remote
// image, links and a paragraph, repeated to the wanted size.
function newsletter(bytes) {
  const parts = ['<html><head><style>td{font-family:Arial}</style></head><body><center>'];
  let size = parts[0].length;
  for (let i = 0; size < bytes; i += 1) {
    const block =
      `<table width="600" cellpadding="0" cellspacing="0" border="0" align="center"><tr>` +
      `<td style="padding:12px 16px;background:url('https://img.test/bg${i}.png') no-repeat #ffffff;font-size:14px">` +
      `<img src="https://img.test/pic${i}.png" width="120" height="80" alt="Picture ${i}" style="display:block;border:0">` +
      `<h2 style="margin:0;color:#222">Headline number ${i}</h2>` +
      `<p style="color:#555;line-height:1.5">Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod ` +
      `tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation.</p>` +
      `<a href="https://news.test/article/${i}?utm_source=mail&amp;utm_medium=news" style="color:#0b57d0">Read more</a> · ` +
      `<a href="mailto:editor@news.test?subject=About%20${i}">Write to us</a>` +
      `</td></tr></table>`;
    parts.push(block);
    size += block.length;
  }
  parts.push('</center></body></html>');
  return parts.join('');
}

const nestedDivs = (count) => `${'<div>'.repeat(count)}${'</div>'.repeat(count)}`;
const spans = (count) => '<span>x</span>'.repeat(count);

const BODIES = [
  ['newsletter 100 KB', newsletter(100 * 1024), 80],
  ['newsletter 1 MB', newsletter(1024 * 1024), 500],
  ['20,000 nested divs', nestedDivs(20000), 1000],
  ['100,000 spans', spans(100000), 1000],
];

// Opens the body in a fresh viewer; resolves with the preparation's time,
// the longest task until the frame is in the page, and the two times (ms).
async function openOnce(page, html, key) {
  await mount(page, 'PlainBodyView', { text: '' });
  // The body handed to the page beforehand: taking a long argument in is a
  // task of the page's own, which would count as the viewer's.
  await page.evaluate((h) => {
    window.__benchBody = h;
  }, html);
  return page.evaluate(
    ([k]) =>
      new Promise((resolve) => {
        performance.clearMeasures('viewer-prepare');
        const tasks = [];
        const watcher = new PerformanceObserver((list) => tasks.push(...list.getEntries()));
        watcher.observe({ type: 'longtask' });
        const start = performance.now();
        let inserted = 0;
        const observer = new MutationObserver(() => {
          const frame = document.querySelector('iframe[title="email_content"]');
          if (!frame || inserted) return;
          inserted = performance.now() - start;
          observer.disconnect();
          frame.addEventListener(
            'load',
            () => {
              const ready = performance.now() - start;
              // The long tasks are reported after they end.
              setTimeout(() => {
                tasks.push(...watcher.takeRecords());
                watcher.disconnect();
                const [measure] = performance.getEntriesByName('viewer-prepare');
                const before = tasks.filter((task) => task.startTime < start + inserted && task.startTime + task.duration > start);
                resolve({
                  prepared: measure?.duration ?? NaN,
                  longest: Math.max(0, ...before.map((task) => task.duration)),
                  inserted,
                  ready,
                });
              }, 0);
            },
            { once: true },
          );
        });
        observer.observe(document.body, { childList: true, subtree: true });
        window.__harness.mount({ component: 'MessageBodyView', props: { html: window.__benchBody, messageKey: k } });
      }),
    [key],
  );
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (n) => `${n.toFixed(1)} ms`;
const task = (n) => (n === 0 ? '< 50 ms' : ms(n));
// Least, median and largest: on a busy machine the least is the steadiest
// figure of the work itself.
const spread = (values, show = ms) =>
  `${show(Math.min(...values))} / ${show(median(values))} / ${show(Math.max(...values))}`;

// The figures of every body on the harness served from `root`.
async function measureHarness(browser, root, title) {
  const server = await startTestServer({ root, entry: 'harness.html' });
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  try {
    await installStandInHost(page);
    await page.goto(`${server.url}/harness.html`);
    await page.waitForFunction(() => window.__harness);
    console.log(`== ${title}`);
    for (const [label, html, goal] of BODIES) {
      // The steps alone, one after another on this page, no frame.
      const alone = await page.evaluate(
        ([h, n]) => {
          const { prepareBodyHtml, frameDocument, newFrameToken } = window.__viewerSteps;
          const times = [];
          for (let i = 0; i <= n; i += 1) {
            const start = performance.now();
            frameDocument(prepareBodyHtml(h, 'blocked'), { token: newFrameToken() });
            if (i > 0) times.push(performance.now() - start);
          }
          return times;
        },
        [html, runs],
      );
      // One DOMPurify call on the body as it came (a harness without it: none).
      const purifyAlone = await page.evaluate(
        ([h, n]) => {
          const { sanitizeForViewer } = window.__viewerSteps;
          if (!sanitizeForViewer) return null;
          const times = [];
          for (let i = 0; i <= n; i += 1) {
            const start = performance.now();
            sanitizeForViewer(h);
            if (i > 0) times.push(performance.now() - start);
          }
          return times;
        },
        [html, runs],
      );
      await openOnce(page, html, 'warm-up');
      const times = [];
      for (let i = 0; i < runs; i += 1) times.push(await openOnce(page, html, `bench:INBOX:${i}`));
      console.log(`${label} body (${html.length} bytes), least / median / largest of ${runs}; goal ≤ ${goal} ms`);
      console.log(`  steps alone (prepare + document):    ${spread(alone)}`);
      if (purifyAlone) console.log(`  one DOMPurify call, whole body:      ${spread(purifyAlone)}`);
      console.log(`  prepared (parse, rewrite, sanitise): ${spread(times.map((t) => t.prepared))}`);
      console.log(`  longest task until the frame:        ${spread(times.map((t) => t.longest), task)}`);
      console.log(`  frame in the page:                   ${spread(times.map((t) => t.inserted))}`);
      console.log(`  frame loaded (ready):                ${spread(times.map((t) => t.ready))}`);
    }
    // A redraw with the same message keeps the frame.
    await mount(page, 'MessageBodyView', { html: '<p>x</p>', messageKey: 'same' });
    const before = await page.locator('iframe').elementHandle();
    await mount(page, 'MessageBodyView', { html: '<p>x</p>', messageKey: 'same', securityReasons: [] });
    const kept = await page.evaluate((frame) => frame.isConnected, before);
    console.log(`redraw with the same message: frame ${kept ? 'kept' : 'replaced'}`);
  } finally {
    await page.close();
    await server.close();
  }
}

await buildHarness();
const old = baseline ? harnessAt(baseline) : null;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
try {
  await measureHarness(browser, harnessDir, 'this tree');
  if (old) await measureHarness(browser, old.dist, `at ${baseline}`);
} finally {
  await browser.close();
  old?.remove();
}
