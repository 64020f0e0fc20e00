// Figures of the narrow layout (a measurement, not a test):
//   node bench/narrow-bench.mjs [--runs N] [--dist <built page folder>]
// In Debian's Chromium at 390×844 with touch input, against the real back
// end through the stand-in host, with 20,000 scripted headers as the header
// fetch's answer:
// - first rows painted: from the moment the held answer is released to the
//   frame after the one in which rows appear;
// - frames while the list is scrolled by touch (drags through DevTools'
//   Input.dispatchTouchEvent, and the fling after each): the gaps between
//   animation frames, median, p95 and largest;
// - frames with the list at rest for two seconds, as the machine's own
//   baseline for the frame gaps;
// - search keystrokes: from the key press to the frame that shows the
//   filtered list, median and largest over a few typed words.
// N page loads (3 by default); --dist measures another build of the page
// (for a baseline) instead of build/ui-dist.
// Needs build/ui-dist and the driver (VANTARO_DRIVER or build/vantaro-driver).
import { chromium } from 'playwright-core';
import { distDir, startTestServer } from '../tests/browser/server.mjs';
import { installStandInHost, release } from '../tests/browser/standInHost.mjs';
import { accountArgs, FLAGS } from '../tests/browser/support.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at === -1 ? fallback : process.argv[at + 1];
};
const runs = Number(option('--runs', '3'));
const dist = option('--dist', distDir);

const HEADER_COUNT = 20000;
const SENDERS = ['Alice Example <alice@example.test>', 'Bob Builder <bob@example.test>', 'Carol <carol@example.test>', 'news@example.test'];
const WORDS = ['Invoice', 'Meeting', 'Report', 'Lunch', 'Travel', 'Update', 'Question', 'Offer'];

function scriptedHeaders(count, senders, words) {
  const base = Date.parse('2026-03-11T10:00:00Z');
  const headers = [];
  for (let i = 0; i < count; i += 1) {
    headers.push({
      uid: count - i,
      subject: `${words[i % words.length]} number ${i}`,
      from: senders[i % senders.length],
      date: new Date(base - i * 3600000).toUTCString(),
      seen: i % 3 === 0,
      flagged: i % 7 === 0,
      folder: 'INBOX',
    });
  }
  return headers;
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: percentile(sorted, 50), p95: percentile(sorted, 95), max: sorted[sorted.length - 1], n: sorted.length };
};
const ms = (value) => `${value.toFixed(1)} ms`;

// Resolves in the page with performance.now() of the first frame after the
// first list row appears.
const firstRowsPainted = () =>
  new Promise((resolve) => {
    const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())));
    if (document.querySelector('button[data-uid]')) return painted();
    const observer = new MutationObserver(() => {
      if (!document.querySelector('button[data-uid]')) return;
      observer.disconnect();
      painted();
    });
    observer.observe(document.body, { childList: true, subtree: true });
  });

async function oneRun(browser) {
  const server = await startTestServer({ root: dist });
  const page = await browser.newPage({ viewport: { width: 390, height: 844 }, hasTouch: true, timezoneId: 'UTC' });
  try {
    await server.call('accountAdd', accountArgs('Bench', 'bench@example.test'));
    await installStandInHost(page, {
      imapFetchHeaders: { hold: true },
      imapListMailboxes: { value: { ok: true, message: 'Loaded 1 mailboxes', mailboxes: ['INBOX'] } },
      imapPrefetchRawSources: { value: { ok: true, message: 'Prefetched 0' } },
      reclassifyInboxCachedMessages: { value: { ok: true, message: 'Reclassified 0 inbox messages' } },
      reclassifyStaleCachedMessages: { value: { ok: true, message: 'Reclassified 0 stale messages' } },
      imapIdleStart: { value: null },
    });
    // The answer is made in the page, so releasing it sends nothing across.
    await page.addInitScript(
      ([make, count, senders, words]) => {
        const headers = new Function(`return (${make})`)()(count, senders, words);
        window.__benchAnswer = { ok: true, message: `Loaded ${count} headers`, mailbox: 'INBOX', headers };
      },
      [scriptedHeaders.toString(), HEADER_COUNT, SENDERS, WORDS],
    );
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction(() => window.__standIn.held().includes('imapFetchHeaders'));
    await page.evaluate(() => window.__standIn.script('imapLoadCachedHeaders', { value: window.__benchAnswer }));
    const firstRows = await page.evaluate((waitForRows) => {
      const painted = new Function(`return (${waitForRows})`)()();
      const released = performance.now();
      window.__standIn.release('imapFetchHeaders', { value: window.__benchAnswer });
      return painted.then((shown) => shown - released);
    }, firstRowsPainted.toString());

    // The machine's own frame gaps: two seconds of the list at rest.
    const idleGaps = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const gaps = [];
          let last = performance.now();
          const end = last + 2000;
          const tick = (now) => {
            gaps.push(now - last);
            last = now;
            if (now < end) requestAnimationFrame(tick);
            else resolve(gaps.slice(1));
          };
          requestAnimationFrame(tick);
        }),
    );

    // Touch scrolling: frame gaps while the gesture runs.
    await page.evaluate(() => {
      window.__gaps = [];
      let last = performance.now();
      const tick = (now) => {
        window.__gaps.push(now - last);
        last = now;
        if (window.__recording) requestAnimationFrame(tick);
      };
      window.__recording = true;
      requestAnimationFrame(tick);
    });
    const cdp = await page.context().newCDPSession(page);
    // Ten drags of 600 px upwards through the browser's touch input, each
    // a finger put down low in the list, moved in 40-px steps and lifted
    // (the list then flings on).
    const point = (y) => [{ x: 195, y, id: 1, radiusX: 1, radiusY: 1, force: 1 }];
    for (let drag = 0; drag < 10; drag += 1) {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(760) });
      for (let step = 1; step <= 15; step += 1) {
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(760 - step * 40) });
      }
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    }
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
    await cdp.detach();
    const gaps = await page.evaluate(() => {
      window.__recording = false;
      // The first gap starts before the gesture.
      return window.__gaps.slice(1);
    });
    const scrolled = await page.getByTestId('mobile-message-list').evaluate((element) => element.scrollTop);

    // Search keystrokes, typed through the browser's keyboard.
    await page.getByPlaceholder('Search messages...').focus();
    const keystrokes = [];
    for (const word of ['report', 'carol', 'number 1']) keystrokes.push(...(await typeMeasured(page, word)));
    return { firstRows, idleGaps, gaps, scrolled, keystrokes };
  } finally {
    await page.close();
    await server.close();
  }
}

// Types `word` key by key through the browser's keyboard; for each key the
// time from its keydown to the frame after the list next changed (or the
// next frame when the list did not change).
async function typeMeasured(page, word) {
  const search = page.getByPlaceholder('Search messages...');
  await search.fill('');
  const times = [];
  for (const key of word) {
    await page.evaluate(() => {
      const input = document.querySelector('input[type="search"]');
      const list = document.querySelector('[data-testid="mobile-message-list"]');
      window.__keyTime = new Promise((resolve) => {
        let pressed = 0;
        input.addEventListener('keydown', () => (pressed = performance.now()), { once: true, capture: true });
        const observer = new MutationObserver(() => {
          observer.disconnect();
          requestAnimationFrame(() => resolve(performance.now() - pressed));
        });
        observer.observe(list, { childList: true, subtree: true, characterData: true });
        // A key that changes nothing still ends at the frame after it.
        input.addEventListener(
          'input',
          () => setTimeout(() => requestAnimationFrame(() => {
            observer.disconnect();
            resolve(performance.now() - pressed);
          }), 50),
          { once: true },
        );
      });
    });
    await page.keyboard.press(key);
    times.push(await page.evaluate(() => window.__keyTime));
  }
  return times;
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
try {
  const results = [];
  for (let run = 0; run < runs; run += 1) results.push(await oneRun(browser));
  const first = summary(results.map((r) => r.firstRows));
  const frames = summary(results.flatMap((r) => r.gaps));
  const keys = summary(results.flatMap((r) => r.keystrokes));
  const idle = summary(results.flatMap((r) => r.idleGaps));
  console.log(`page: ${dist}; ${HEADER_COUNT} headers at 390x844, ${runs} loads`);
  console.log(`first rows painted after the answer: median ${ms(first.median)}, largest ${ms(first.max)} (goal <= 500 ms)`);
  console.log(
    `frames while scrolling by touch: median ${ms(frames.median)}, p95 ${ms(frames.p95)}, largest ${ms(frames.max)} over ${frames.n} frames ` +
      `(goal: largest <= 50 ms; scrolled ${results.map((r) => r.scrolled).join(', ')} px)`,
  );
  console.log(`frames at rest (the machine's own jitter): median ${ms(idle.median)}, p95 ${ms(idle.p95)}, largest ${ms(idle.max)} over ${idle.n} frames`);
  console.log(`search keystroke to repaint: median ${ms(keys.median)}, largest ${ms(keys.max)} over ${keys.n} keys (goal <= 100 ms)`);
} finally {
  await browser.close();
}
