// Figures of the mailbox view (a measurement, not a test):
//   node bench/mailbox-bench.mjs [--runs N] [--no-real] [--no-all-rows]
// In Debian's Chromium with the browser tests' flags, the built page and
// the stand-in host in front of the real back end:
// - paint after the header answer: 20,000 scripted headers, and the 5,000
//   newest real ones of the test Dovecot (the mailbox-view user, seeded
//   with 5,000 messages) answered by the back end and handed to the page
//   the same way; from the moment the answer reaches the page to the first
//   paint after the list shows it;
// - frame times while the list of 20,000 scrolls by 600 px a frame;
// - the redraw after a tick, opening a message, a keystroke in the search
//   and select-all, from the input to the next paint;
// - the rows a status change redraws (DOM changes inside the list);
// - as the baseline, the same paint with every row drawn (the list's view
//   made as tall as all its rows), unless --no-all-rows.
// Needs build/ui-dist and the driver (VANTARO_DRIVER or build/), and for the
// real headers the test servers' env.sh sourced (scripts/test-servers.sh).
import { chromium } from 'playwright-core';
import { startTestServer } from '../tests/browser/server.mjs';
import { installStandInHost } from '../tests/browser/standInHost.mjs';
import { FLAGS, WINDOW, storeAccounts } from '../tests/browser/support.mjs';
import { mailServers, message, multiappend, resetMail, scriptedHeaders, storeMailAccount } from '../tests/browser/mailboxSupport.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at === -1 ? fallback : process.argv[at + 1];
};
const runs = Number(option('--runs', '5'));
const withReal = !process.argv.includes('--no-real') && mailServers();
const withAllRows = !process.argv.includes('--no-all-rows');

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;
const summary = (values) => `median ${ms(median(values))} (${values.map((v) => v.toFixed(1)).join(', ')})`;

// Answers of an account on no server; the header fetch is held so the bench
// hands the page its answer itself.
const RULES = {
  imapIdleStart: { value: null },
  imapIdleStop: { value: null },
  imapListMailboxes: { value: { ok: true, message: 'Found 1 mailboxes', mailboxes: ['INBOX'] } },
  imapFetchHeaders: { hold: true },
  imapPrefetchRawSources: { hold: true },
  reclassifyInboxCachedMessages: { value: { ok: true, message: 'Reclassified 0 inbox messages' } },
  reclassifyStaleCachedMessages: { value: { ok: true, message: 'Reclassified 0 stale messages' } },
  imapFetchMessage: { hold: true },
};

// In the page: the time from now to the first paint after `ready()` holds.
function paintTimer() {
  window.__afterPaint = (ready) =>
    new Promise((resolve) => {
      const started = performance.now();
      const check = () => {
        if (!ready()) {
          requestAnimationFrame(check);
          return;
        }
        // The frame that shows the change is painted after this callback.
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started), 0));
      };
      check();
    });
}

async function openBenchPage(browser, { prepare, rules = RULES } = {}) {
  const server = await startTestServer();
  const page = await browser.newPage({ viewport: WINDOW });
  await installStandInHost(page, rules);
  await page.addInitScript(paintTimer);
  const prepared = await (prepare ?? ((s) => storeAccounts(s, ['Bench', 'bench@example.test'])))(server);
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => window.__standIn.held().includes('imapFetchHeaders'));
  return { server, page, prepared, close: async () => (await page.close(), await server.close()) };
}

// Hands the held fetch its answer and times the paint that shows it. The
// answer reaches the page beforehand (scripted, or the back end's own
// answer read through the host's route), so only the page's work is timed.
async function timeAnswer(page, { scripted, real, allRows = false }) {
  return page.evaluate(
    async ([scriptedHeaders, args, tall]) => {
      let answer;
      if (args) {
        const response = await fetch('/host/invoke', {
          method: 'POST',
          headers: { 'content-type': 'application/json' },
          body: JSON.stringify({ cmd: 'imapFetchHeaders', args }),
        });
        answer = (await response.json()).value;
      } else {
        answer = { ok: true, message: `Loaded ${scriptedHeaders.length} headers`, mailbox: 'INBOX', headers: scriptedHeaders };
      }
      if (tall) {
        const scroller = document.querySelector('[data-testid="list-pane"]');
        scroller.style.height = `${answer.headers.length * 70}px`;
        scroller.style.maxHeight = 'none';
        scroller.parentElement.style.overflow = 'visible';
      }
      const expected = answer.headers.length;
      const timed = window.__afterPaint(() => {
        const grid = document.querySelector('[role="grid"]');
        return grid && Number(grid.getAttribute('aria-rowcount')) === expected && grid.querySelector('tr[role="row"]');
      });
      window.__standIn.release('imapFetchHeaders', { value: answer });
      return { paint: await timed, rows: expected, drawn: document.querySelectorAll('tr[role="row"]').length, message: answer.message };
    },
    [scripted ? scriptedHeaders(scripted) : null, real ?? null, allRows],
  );
}

async function paints(browser, label, options, count = runs) {
  const times = [];
  let last;
  for (let run = 0; run < count; run += 1) {
    const bench = await openBenchPage(browser, options.open);
    try {
      last = await timeAnswer(bench.page, { ...options, real: options.real?.(bench) });
      times.push(last.paint);
    } finally {
      await bench.close();
    }
  }
  console.log(`${label}: ${last.rows} headers (${last.message}), ${last.drawn} rows drawn; paint after the answer ${summary(times)}`);
}

// Scrolls the list by 600 px a frame to its end and back; the gaps between
// frames.
async function scrollFrames(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const scroller = document.querySelector('[data-testid="message-scroller"]');
        const times = [];
        let direction = 600;
        let frames = 0;
        const step = (time) => {
          times.push(time);
          if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) direction = -600;
          scroller.scrollTop += direction;
          frames += 1;
          if (frames < 600 && !(direction < 0 && scroller.scrollTop === 0)) requestAnimationFrame(step);
          else resolve(times.slice(1).map((t, i) => t - times[i]));
        };
        requestAnimationFrame(step);
      }),
  );
}

// The redraws after one input each, from the input to the next paint.
async function redraws(page) {
  return page.evaluate(async () => {
    const list = () => document.querySelector('[role="grid"]');
    const time = (act, ready) => {
      const timed = window.__afterPaint(ready);
      act();
      return timed;
    };
    const firstRow = () => list().querySelector('tr[role="row"]');
    const out = {};
    const box = firstRow().querySelector('input');
    out.tick = await time(() => box.click(), () => box.checked);
    const second = list().querySelectorAll('tr[role="row"]')[1];
    out.open = await time(
      () => second.querySelectorAll('td')[1].click(),
      () => second.style.background === 'rgb(241, 245, 255)',
    );
    const search = document.querySelector('input[role="searchbox"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    out.keystroke = await time(
      () => {
        setValue.call(search, '7');
        search.dispatchEvent(new Event('input', { bubbles: true }));
      },
      () => Number(list().getAttribute('aria-rowcount')) < 20000,
    );
    setValue.call(search, '');
    search.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)));
    const all = document.querySelector('input[aria-label="Select all"]');
    out.selectAll = await time(() => all.click(), () => all.checked && [...list().querySelectorAll('tr[role="row"] input')].every((i) => i.checked));
    // A status change: how many nodes inside the list change.
    const changed = [];
    const observer = new MutationObserver((records) => changed.push(...records));
    observer.observe(list(), { subtree: true, childList: true, attributes: true, characterData: true });
    const status = document.querySelector('[role="status"]');
    const before = status.textContent;
    // The account menu's Help entry writes a status without other change.
    document.querySelector('button[title="Account"]').click();
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const help = [...document.querySelectorAll('#account-menu-popover button')].find((b) => b.textContent === 'Help');
    observer.takeRecords();
    changed.length = 0;
    help.click();
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)));
    changed.push(...observer.takeRecords());
    observer.disconnect();
    out.statusChanged = status.textContent !== before;
    out.rowChanges = changed.length;
    return out;
  });
}

// The back end caches at most the 500 newest new messages a fetch, so the
// 5,000 messages are delivered in ten rounds of 500, each fetched before the
// next arrives.
async function seedReal(server) {
  const accountId = await storeMailAccount(server, 'Real');
  resetMail();
  for (let round = 0; round < 10; round += 1) {
    const messages = [];
    for (let n = round * 500 + 1; n <= (round + 1) * 500; n += 1) {
      messages.push(message({ subject: `Real message ${n}`, from: `Sender ${n % 50} <s${n % 50}@example.org>`, id: `real-${n}` }));
    }
    await multiappend('INBOX', messages);
    await server.call('imapFetchHeaders', { accountId, mailbox: 'INBOX', limit: 20000 });
  }
  return accountId;
}

// How fast this machine runs the page's script at the moment: the time to
// build a selection of 20,000 keys in the page (a fixed piece of plain
// script work), to read the figures against.
const calibrate = (page) =>
  page.evaluate(() => {
    const started = performance.now();
    const keys = {};
    for (let uid = 20000; uid >= 1; uid -= 1) keys[`account:INBOX:${uid}`] = true;
    return performance.now() - started + Object.keys(keys).length * 0;
  });

async function main() {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
  try {
    await paints(browser, 'scripted', { scripted: 20000 });
    if (withReal) {
      await paints(browser, 'real (test Dovecot)', {
        open: { prepare: seedReal },
        real: (bench) => ({ accountId: bench.prepared, mailbox: 'INBOX', limit: 20000 }),
      });
    } else {
      console.log('real (test Dovecot): skipped (no test mail servers; source their env.sh)');
    }
    if (withAllRows) await paints(browser, 'baseline, every row drawn', { scripted: 20000, allRows: true }, 1);

    const bench = await openBenchPage(browser);
    try {
      await timeAnswer(bench.page, { scripted: 20000 });
      const calibration = [];
      for (let run = 0; run < runs; run += 1) calibration.push(await calibrate(bench.page));
      console.log(`calibration, 20,000 keys built by plain script: ${summary(calibration)}`);
      const gaps = [];
      for (let run = 0; run < runs; run += 1) gaps.push(...(await scrollFrames(bench.page)));
      const sorted = gaps.sort((a, b) => a - b);
      console.log(
        `scrolling 600 px a frame (${sorted.length} frames): frame time median ${ms(percentile(sorted, 50))}, ` +
          `p95 ${ms(percentile(sorted, 95))}, largest ${ms(sorted.at(-1))} (goal: p95 <= 25 ms)`,
      );
      const results = [];
      for (let run = 0; run < runs; run += 1) {
        await bench.page.evaluate(() => {
          document.querySelector('[data-testid="message-scroller"]').scrollTop = 0;
          const all = document.querySelector('input[aria-label="Select all"]');
          if (all.checked) all.click();
        });
        results.push(await redraws(bench.page));
      }
      for (const what of ['tick', 'open', 'keystroke', 'selectAll']) {
        console.log(`redraw after ${what}: ${summary(results.map((r) => r[what]))} (goal: <= 100 ms)`);
      }
      const last = results.at(-1);
      console.log(`a status change (status changed: ${last.statusChanged}): ${last.rowChanges} changes inside the list (goal: 0)`);
    } finally {
      await bench.close();
    }
  } finally {
    await browser.close();
  }
}

await main();
