// Figures of the sorting-rule and vendor settings (a measurement, not a
// test):
//   node bench/settings-bench.mjs [--runs N] [--rules N] [--vendors N]
// In Debian's Chromium with the browser tests' flags and the stand-in host,
// against the real back end (vantaro-driver) holding 300 sorting rules and
// 1,000 vendors (by default), beside the same page with an empty store as
// the baseline:
// - opening the sorting tab and the vendors tab: from the click on the tab
//   button to the end of the frame after it, and to the end of the frame in
//   which the whole list is drawn (median and largest of N openings, each
//   from the accounts tab);
// - a keystroke in the vendor search: from the key's input event to the
//   end of the frame after it, and to the end of the frame in which the
//   list shows what the text matches (median and largest over N rounds of
//   typing "vendor 01" and deleting it again);
// - scrolling the vendor list to its end and back to its top: from the
//   scroll event to the end of the frame after it, and to the end of the
//   frame in which the cards now in view are drawn.
// The lists draw only the cards in and near the view: a list counts as
// drawn when it holds every entry it should (its data-entries) and its
// drawn cards cover the view from the list's top down, or to its end.
// Needs build/ui-dist and build/vantaro-driver (scripts/test.sh builds them).
import { chromium } from 'playwright-core';
import { startTestServer } from '../tests/browser/server.mjs';
import { installStandInHost } from '../tests/browser/standInHost.mjs';
import { FLAGS, STARTUP_CALLS, WINDOW } from '../tests/browser/support.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at === -1 ? fallback : Number(process.argv[at + 1]);
};
const runs = option('--runs', 5);
const ruleCount = option('--rules', 300);
const vendorCount = option('--vendors', 1000);

const pad = (n) => String(n).padStart(4, '0');
const KEYWORDS = ['receipt', 'order', 'invoice', 'payment', 'due', 'statement', 'renewal'];

// Sends `count` calls, a batch at a time (the driver answers them in turn).
async function inBatches(count, call) {
  for (let start = 0; start < count; start += 50) {
    const batch = [];
    for (let i = start; i < Math.min(count, start + 50); i += 1) batch.push(call(i));
    for (const { value } of await Promise.all(batch)) {
      if (value?.ok !== true) throw new Error(`a store call failed: ${JSON.stringify(value)}`);
    }
  }
}

async function fill(server, rules, vendors) {
  await inBatches(rules, (i) =>
    server.call('sortingRulesUpsert', {
      rule: {
        id: '', name: i % 10 === 0 ? `Block: sender${pad(i)}@spam.example` : `Rule ${pad(i)}`,
        description: `Sorts the mail of rule ${i}`, folder: `Folder ${i % 20}`,
        keywords: JSON.stringify(KEYWORDS.slice(0, i % 8)), match_from: true, match_subject: true, match_body: i % 2 === 0,
        require_trusted_vendor: i % 3 === 0, ai_enabled: i % 4 === 0, ai_prompt: '', priority: i % 100,
        enabled: i % 5 !== 0, stop_on_match: false, auto_delete_days: i % 7,
      },
    }),
  );
  await inBatches(vendors, (i) =>
    server.call('vendorsUpsert', {
      vendor: { id: '', vendor_name: `Vendor ${pad(i)}`, vendor_url: `v${pad(i)}.example`, folder: i % 2 ? 'Bills' : '' },
    }),
  );
}

const progress = (text) => process.stderr.write(`${new Date().toISOString().slice(11, 19)} ${text}\n`);

// Arms a listener in the page for the next event of `type`, runs `act`,
// and resolves with two times from that event: to the end of the frame
// that follows it, and to the end of the first frame in which the list in
// `tabSelector` is drawn with `count` entries.
async function timed(page, type, act, tabSelector, count) {
  await page.evaluate(
    ([eventType, tab, n]) => {
      const drawn = () => {
        const list = document.querySelector(`${tab} [data-entries]`);
        if (n === 0) return !list || list.children.length === 0;
        if (!list || Number(list.dataset.entries) !== n) return false;
        const cards = [...list.children].filter((child) => !child.hasAttribute('data-spacer'));
        if (cards.length === 0) return false;
        // The view: the window, clipped by the list's scrolling ancestors.
        let top = 0;
        let bottom = window.innerHeight;
        for (let node = list.parentElement; node; node = node.parentElement) {
          if (!['auto', 'scroll'].includes(getComputedStyle(node).overflowY)) continue;
          const rect = node.getBoundingClientRect();
          top = Math.max(top, rect.top);
          bottom = Math.min(bottom, rect.bottom);
        }
        const listBox = list.getBoundingClientRect();
        const reach = Math.min(bottom, listBox.bottom) - 1;
        const tops = cards.map((card) => card.getBoundingClientRect());
        // No spacer stands where the view starts or ends.
        const shows = (y) => y < listBox.top || tops.some((box) => box.top - 13 <= y && y <= box.bottom + 13);
        return shows(Math.max(top, listBox.top)) && shows(reach);
      };
      window.__measured = new Promise((resolve) => {
        window.addEventListener(
          eventType,
          (event) => {
            const start = event.timeStamp;
            let first = null;
            const frame = () =>
              setTimeout(() => {
                if (first === null) first = performance.now() - start;
                if (drawn()) resolve([first, performance.now() - start]);
                else requestAnimationFrame(frame);
              }, 0);
            requestAnimationFrame(frame);
          },
          { capture: true, once: true },
        );
      });
    },
    [type, tabSelector, count],
  );
  await act();
  return page.evaluate(() => window.__measured);
}

const nav = (page, name) => page.getByTestId('settings-nav').getByRole('button', { name });

async function measurePage(browser, rules, vendors) {
  const server = await startTestServer();
  const page = await browser.newPage({ viewport: WINDOW });
  try {
    progress(`storing ${rules} rules and ${vendors} vendors`);
    await fill(server, rules, vendors);
    progress('measuring');
    await installStandInHost(page);
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction(
      (count) => window.__standIn.log.length >= count && window.__standIn.unsettled() === 0,
      STARTUP_CALLS,
    );
    await page.getByTitle('Account', { exact: true }).click();
    await page.locator('#account-menu-popover').getByRole('button', { name: 'Settings' }).click();
    const figures = { sorting: [], vendors: [], keystroke: [], scroll: [] };
    // The built-in rules show; the "Block:" ones stay hidden.
    const visibleRules = 3 + rules - Math.ceil(rules / 10);
    const tabs = [
      ['AI Sorting Rules', 'sorting', 'sorting-tab', visibleRules],
      ['Vendors', 'vendors', 'vendors-tab', vendors],
    ];
    // Typing "vendor 01" and deleting it again, with the cards each text
    // leaves shown.
    const typed = 'vendor 01';
    const keys = [...typed, ...Array(typed.length).fill('Backspace')];
    const texts = keys.map((_, i) => (i < typed.length ? typed.slice(0, i + 1) : typed.slice(0, keys.length - i - 1)));
    const matching = (text) =>
      text.trim() === ''
        ? vendors
        : Array.from({ length: vendors }, (_, i) => [`vendor ${pad(i)}`, `v${pad(i)}.example`]).filter((fields) =>
            fields.some((field) => field.includes(text)),
          ).length;
    for (let run = 0; run < runs; run += 1) {
      for (const [tab, key, testId, count] of tabs) {
        await nav(page, 'Accounts').click();
        await page.getByTestId(testId).waitFor({ state: 'detached' });
        figures[key].push(await timed(page, 'click', () => nav(page, tab).click(), `[data-testid="${testId}"]`, count));
      }
      if (vendors > 0) {
        for (const to of ['end', 'top']) {
          const scroll = () =>
            page.evaluate(([tabSelector, where]) => {
              const list = document.querySelector(`${tabSelector} [data-entries]`).parentElement;
              list.scrollTop = where === 'end' ? list.scrollHeight : 0;
            }, [VENDORS_TAB, to]);
          figures.scroll.push(await timed(page, 'scroll', scroll, VENDORS_TAB, vendors));
        }
      }
      const search = page.getByRole('textbox', { name: 'Search vendors...' });
      await search.click();
      for (const [i, key] of keys.entries()) {
        const press = () => page.keyboard.press(key === ' ' ? 'Space' : key);
        figures.keystroke.push(await timed(page, 'input', press, VENDORS_TAB, matching(texts[i])));
      }
    }
    return figures;
  } finally {
    await page.close();
    await server.close();
  }
}

const VENDORS_TAB = '[data-testid="vendors-tab"]';

const sorted = (values) => [...values].sort((a, b) => a - b);
const spread = (values) => {
  const s = sorted(values);
  return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, largest ${s[s.length - 1].toFixed(1)} ms`;
};
// Each figure as [first frame, whole list].
const summary = (pairs) =>
  `first frame ${spread(pairs.map(([first]) => first))}; whole list ${spread(pairs.map(([, all]) => all))} (${pairs.length})`;

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
try {
  const empty = await measurePage(browser, 0, 0);
  const full = await measurePage(browser, ruleCount, vendorCount);
  const rows = [
    ['sorting tab opens', 'sorting', 300],
    ['vendors tab opens', 'vendors', 300],
    ['vendor search keystroke', 'keystroke', 100],
    ['vendor list scrolled to its end or top', 'scroll', null],
  ];
  for (const [label, key, goal] of rows) {
    console.log(goal === null ? label : `${label} (goal ≤ ${goal} ms)`);
    console.log(`  ${ruleCount} rules, ${vendorCount} vendors: ${summary(full[key])}`);
    if (empty[key].length > 0) console.log(`  baseline, empty store:    ${summary(empty[key])}`);
  }
} finally {
  await browser.close();
}
