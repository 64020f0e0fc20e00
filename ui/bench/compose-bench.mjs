// Figures of the address book and the compose window (a measurement, not a
// test), in Debian's Chromium with the browser tests' flags against the real
// back end, on the built page:
//   node bench/compose-bench.mjs [--contacts N] [--runs R]
// With N contacts stored (5,000 by default) and, as the baseline, with none:
// - opening the address book: from the press on its button until the list
//   of every contact has been drawn (the contactsList answer included);
// - a search keystroke: from the key press until the redrawn list has been
//   drawn, for each key of typing "an", "ann" and back to the empty search;
// - a To keystroke in the compose window: the same for the suggestions
//   while "an", "ann" is typed and erased.
// "Drawn" is the end of the first animation frame after the change and a
// task after it. Medians of R runs (5 by default). Goals: opening <= 500 ms,
// a keystroke <= 100 ms. Needs build/ui-dist and build/vantaro-driver.
import { chromium } from 'playwright-core';
import { startTestServer } from '../tests/browser/server.mjs';
import { installStandInHost } from '../tests/browser/standInHost.mjs';
import { FLAGS, WINDOW } from '../tests/browser/support.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at === -1 ? fallback : process.argv[at + 1];
};
const count = Number(option('--contacts', '5000'));
const runs = Number(option('--runs', '5'));

const FIRST = ['Ann', 'Bo', 'Cleo', 'Dan', 'Eva', 'Finn', 'Gia', 'Hal', 'Ines', 'Jon', 'Kai', 'Lena', 'Mo', 'Nia', 'Oli', 'Pia'];
const LAST = ['Lee', 'Park', 'Novak', 'Silva', 'Berg', 'Khan', 'Rossi', 'Moreau', 'Tanaka', 'Olsen', 'Haddad', 'Costa'];

function contact(i) {
  return {
    id: '',
    first_name: FIRST[i % FIRST.length],
    last_name: `${LAST[Math.floor(i / FIRST.length) % LAST.length]}${i}`,
    business_name: i % 7 === 0 ? `Company ${i}` : '',
    email: `person${i}@example${i % 13}.test`,
    phone: i % 3 === 0 ? `555-${String(i).padStart(4, '0')}` : '',
    folder: i % 5 === 0 ? 'Customers' : '',
  };
}

async function storeContacts(server, n) {
  for (let start = 0; start < n; start += 250) {
    const batch = [];
    for (let i = start; i < Math.min(n, start + 250); i += 1) batch.push(server.call('contactsUpsert', { contact: contact(i) }));
    await Promise.all(batch);
  }
}

// Installs in the page: a timer started by the next key press or click,
// read as the time until the frame after `ready()` holds.
const PROBE = () => {
  window.__bench = {
    arm(ready) {
      return new Promise((resolve) => {
        const start = (event) => {
          document.removeEventListener('keydown', start, { capture: true });
          document.removeEventListener('mousedown', start, { capture: true });
          const t0 = event.timeStamp;
          const check = () => {
            if (!ready()) {
              requestAnimationFrame(check);
              return;
            }
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
          };
          queueMicrotask(check);
        };
        document.addEventListener('keydown', start, { capture: true });
        document.addEventListener('mousedown', start, { capture: true });
      });
    },
  };
};

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function measureOnce(server, browser, n) {
  const page = await browser.newPage({ viewport: WINDOW });
  try {
    await installStandInHost(page);
    await page.addInitScript(PROBE);
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction((calls) => window.__standIn.log.length >= calls && window.__standIn.unsettled() === 0, 12);
    // Open once the list shows every contact (with none: once the answer
    // is drawn).
    await page.evaluate(
      (want) => {
        window.__pending = window.__bench.arm(() => {
          const book = document.querySelector('[data-testid="address-book-backdrop"]');
          if (!book) return false;
          return want === 0 ? book.textContent.includes('Loaded 0 contacts') : Number(book.querySelector('ul[data-rows]')?.dataset.rows) === want;
        });
      },
      n,
    );
    await page.getByTitle('Address Book', { exact: true }).click();
    const open = await page.evaluate(() => window.__pending);

    // Each key: the time until the list for the new search text is drawn.
    const search = page.getByLabel('Search contacts...');
    await search.focus();
    const keys = async (steps) => {
      const times = [];
      for (const key of steps) {
        await page.evaluate(() => {
          const input = () => document.querySelector('[data-testid="address-book-backdrop"] input[type="search"]');
          const before = input().value;
          window.__pending = window.__bench.arm(() => input().value !== before);
        });
        await page.keyboard.press(key);
        times.push(await page.evaluate(() => window.__pending));
      }
      return times;
    };
    const searchTimes = await keys(['a', 'n', 'n', 'Backspace', 'Backspace', 'Backspace']);
    await page.keyboard.press('Escape');

    await page.getByTestId('new-message').click();
    const to = page.getByLabel('To:', { exact: true });
    await to.focus();
    const toTimes = [];
    for (const key of ['a', 'n', 'n', 'Backspace', 'Backspace', 'Backspace']) {
      await page.evaluate(() => {
        const before = document.querySelector('[role="combobox"]').value;
        window.__pending = window.__bench.arm(() => document.querySelector('[role="combobox"]').value !== before);
      });
      await page.keyboard.press(key);
      toTimes.push(await page.evaluate(() => window.__pending));
    }
    return { open, searchTimes, toTimes };
  } finally {
    await page.close();
  }
}

async function figures(browser, n) {
  const server = await startTestServer();
  try {
    await storeContacts(server, n);
    const all = [];
    for (let run = 0; run < runs; run += 1) all.push(await measureOnce(server, browser, n));
    const fmt = (values) => values.map((v) => v.toFixed(1)).join(', ');
    const keyMedians = (pick) => pick(all[0]).map((_, i) => median(all.map((r) => pick(r)[i])));
    console.log(`${n} contacts:`);
    console.log(`  address book opens: median ${median(all.map((r) => r.open)).toFixed(1)} ms (runs: ${fmt(all.map((r) => r.open))}; goal <= 500 ms)`);
    const search = keyMedians((r) => r.searchTimes);
    console.log(`  search keys a, n, n, ⌫, ⌫, ⌫: medians ${fmt(search)} ms; largest ${Math.max(...search).toFixed(1)} ms (goal <= 100 ms)`);
    const to = keyMedians((r) => r.toTimes);
    console.log(`  To keys a, n, n, ⌫, ⌫, ⌫: medians ${fmt(to)} ms; largest ${Math.max(...to).toFixed(1)} ms (goal <= 100 ms)`);
  } finally {
    await server.close();
  }
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
try {
  await figures(browser, 0);
  await figures(browser, count);
} finally {
  await browser.close();
}
