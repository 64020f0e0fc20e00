// Figures of the theme editor (a measurement, not a test):
//   node bench/theme-bench.mjs [--runs N] [--headers N]
// Apply in the theme editor with N headers listed (5,000 by default) and,
// as the baseline, with none: the time from the click to the first frame
// drawn in the new theme, in Debian's Chromium with the browser tests'
// flags, the stand-in host answering the header fetch and the real back end
// (vantaro-driver) everything else. Each Apply swaps between the dark and
// the light preset, so every click redraws the page in another theme.
// Three readings per click:
// - drawn: from the click's time stamp to a task posted from the next
//   animation frame, which runs once that frame has been painted;
// - event timing: the browser's own click-to-next-paint duration (its
//   Event Timing entry, 8 ms steps; only clicks over 16 ms are reported);
// - main-thread CPU: the thread time of the page's main thread from the
//   task that ran the click to the end of the first one that painted after
//   it, from a trace of each click (a separate pass of --runs clicks; the
//   tracing adds some time of its own). Wall-clock readings grow with
//   whatever else the machine runs; this one much less.
// Needs build/ui-dist and build/vantaro-driver (or VANTARO_DRIVER).
import { chromium } from 'playwright-core';
import { startTestServer } from '../tests/browser/server.mjs';
import { installStandInHost } from '../tests/browser/standInHost.mjs';
import { FLAGS, storeAccounts, WINDOW } from '../tests/browser/support.mjs';
import { openThemeTab } from '../tests/browser/themeSupport.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at === -1 ? fallback : process.argv[at + 1];
};
const runs = Number(option('--runs', '20'));
const headerCount = Number(option('--headers', '5000'));

function headers(n) {
  const list = [];
  for (let i = 0; i < n; i += 1) {
    list.push({
      uid: n - i,
      subject: `Message ${n - i} about the quarterly figures`,
      from: `Sender ${i % 97} <sender${i % 97}@example.test>`,
      date: 'Tue, 15 Dec 2026 10:00:00 +0000',
      seen: i % 3 !== 0,
      flagged: i % 11 === 0,
      folder: i % 5 === 0 ? 'Receipts' : 'INBOX',
    });
  }
  return list;
}

// The mail commands answered here: the header list as given, and the
// calls that follow it as a quiet account would answer them.
function rules(n) {
  const list = { ok: true, message: `Fetched ${n} headers`, mailbox: 'INBOX', headers: headers(n) };
  return {
    imapFetchHeaders: { value: list },
    imapLoadCachedHeaders: { value: { ...list, message: `Loaded ${n} cached headers` } },
    imapListMailboxes: { value: { ok: true, message: 'Loaded 1 mailboxes', mailboxes: ['INBOX'] } },
    imapPrefetchRawSources: { value: { ok: true, message: 'Prefetched 0 messages' } },
    reclassifyInboxCachedMessages: { value: { ok: true, message: 'Reclassified 0 inbox messages' } },
    reclassifyStaleCachedMessages: { value: { ok: true, message: 'Reclassified 0 stale messages' } },
    imapIdleStart: { value: null },
    syncRoundtrip: { value: {} },
  };
}

function recorder() {
  window.__applies = [];
  window.__eventTimings = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.name === 'click' && entry.target?.closest?.('button')?.textContent === 'Apply') {
        window.__eventTimings.push(entry.duration);
      }
    }
  }).observe({ type: 'event', durationThreshold: 16, buffered: false });
  document.addEventListener(
    'click',
    (event) => {
      const button = event.target instanceof Element ? event.target.closest('button') : null;
      if (button?.textContent !== 'Apply') return;
      const clicked = event.timeStamp;
      const entry = {};
      // After the page's own click handling (the redraw is synchronous).
      window.addEventListener('click', () => {
        entry.handled = performance.now() - clicked;
      }, { once: true });
      requestAnimationFrame(() => {
        const body = getComputedStyle(document.body).backgroundColor;
        const channel = new MessageChannel();
        channel.port1.onmessage = () => window.__applies.push({ ...entry, drawn: performance.now() - clicked, body });
        channel.port2.postMessage(null);
      });
    },
    true,
  );
}

async function measure(browser, n) {
  const server = await startTestServer();
  const page = await browser.newPage({ viewport: WINDOW });
  try {
    await storeAccounts(server, ['Bench', 'bench@example.test']);
    await installStandInHost(page, rules(n));
    await page.goto(`${server.url}/index.html`);
    await page.getByRole('img', { name: 'Vantaro' }).waitFor();
    await page.waitForFunction(() => window.__standIn.log.some((call) => call.name === 'imapFetchHeaders'));
    await page.waitForLoadState('networkidle');
    await page.waitForFunction(() => window.__standIn.unsettled() === 0);
    const elements = await page.evaluate(() => document.getElementsByTagName('*').length);
    await openThemeTab(page);
    await page.evaluate(recorder);
    for (let run = 0; run < runs; run += 1) {
      await page.getByRole('button', { name: run % 2 === 0 ? 'New Dark Theme' : 'New Light Theme' }).click();
      await page.getByRole('button', { name: 'Apply' }).first().click();
      await page.waitForFunction((count) => window.__applies.length === count, run + 1);
    }
    const applies = await page.evaluate(() => window.__applies);
    const wrong = applies.filter((entry, run) => entry.body !== (run % 2 === 0 ? 'rgb(26, 26, 26)' : 'rgb(248, 250, 252)'));
    if (wrong.length) throw new Error(`a frame was not drawn in the new theme: ${JSON.stringify(wrong)}`);
    const eventTimings = await page.evaluate(() => window.__eventTimings);
    const cpu = [];
    for (let run = 0; run < runs; run += 1) {
      await page.getByRole('button', { name: run % 2 === 0 ? 'New Dark Theme' : 'New Light Theme' }).click();
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] });
      await page.getByRole('button', { name: 'Apply' }).first().click();
      await page.waitForFunction((count) => window.__applies.length === count, runs + run + 1);
      cpu.push(mainThreadCpu(JSON.parse((await browser.stopTracing()).toString()).traceEvents));
    }
    return {
      cpu, drawn: applies.map((entry) => entry.drawn), handled: applies.map((entry) => entry.handled), eventTimings, elements };
  } finally {
    await page.close();
    await server.close();
  }
}

// The thread time (ms) of the page's main thread from the task that ran
// the click to the end of the first task after it that painted.
function mainThreadCpu(events) {
  const main = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  const onMain = events.filter((e) => e.ph === 'X' && e.pid === main.pid && e.tid === main.tid);
  const tasks = onMain.filter((e) => e.name === 'RunTask').sort((a, b) => a.ts - b.ts);
  const within = (task, e) => e.ts >= task.ts && e.ts <= task.ts + task.dur;
  const click = onMain.find((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'click');
  const first = tasks.findIndex((task) => within(task, click));
  const paints = onMain.filter((e) => e.name === 'Paint' && e.ts > click.ts);
  let last = tasks.findIndex((task, i) => i >= first && paints.some((paint) => within(task, paint)));
  if (last === -1) last = tasks.length - 1;
  return tasks.slice(first, last + 1).reduce((sum, task) => sum + (task.tdur ?? 0), 0) / 1000;
}

function summary(values) {
  if (values.length === 0) return 'none reported';
  const sorted = [...values].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
  return `median ${at(50).toFixed(1)} ms, p95 ${at(95).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms (${values.length})`;
}

async function main() {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
  try {
    const load = (await import('node:os')).loadavg()[0].toFixed(1);
    console.log(`load average at the start: ${load}`);
    for (const n of [headerCount, 0]) {
      const { drawn, handled, eventTimings, elements, cpu } = await measure(browser, n);
      const label = n === headerCount ? `${n} headers listed` : 'baseline, no headers';
      console.log(`Apply, ${label} (${elements} elements on the mail view before settings):`);
      console.log(`  click to the frame drawn in the new theme: ${summary(drawn)}`);
      console.log(`  of which the click's handling (the redraw): ${summary(handled)}`);
      console.log(`  event timing, click to next paint: ${summary(eventTimings)}`);
      console.log(`  main-thread CPU from the click to the frame: ${summary(cpu)}`);
    }
  } finally {
    await browser.close();
  }
}

await main();
