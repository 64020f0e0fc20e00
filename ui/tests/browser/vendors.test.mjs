// The vendor settings on the built page with the stand-in host, against
// the real back end through vantaro-driver: a vendor added untrimmed, the
// duplicate refused in an alert with the editor kept, the search, and the
// delete with its confirmation (these steps share one page and back end,
// in this order); then a long list, and the message view's
// add-sender-as-vendor button.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  callCount,
  callsFrom,
  cardList,
  countLocalEdits,
  listCoveredByCards,
  openSettingsTab,
  scrollListTo,
  statusAfterSettings,
  waitForCall,
} from './settingsSupport.mjs';
import { ensureHarnessBuilt } from './harnessBuild.mjs';
import { notBuiltYet, openPage, skipUnless, storeAccounts, useBrowser, withPage, answerPageDialog } from './support.mjs';

useBrowser();

const notBuilt = await notBuiltYet({
  vendorsList: {},
  vendorsUpsert: { vendor: { id: '', vendor_name: 'Probe', vendor_url: 'probe.example', folder: '' } },
  vendorsDelete: { id: 'none' },
});
const step = (t, name, needed, run) => t.test(name, { skip: skipUnless(notBuilt, ...needed) }, run);

// The cards drawn: those the search shows (every list here fits in the
// view, so all of them are drawn).
const cards = (page) => page.locator('[data-testid="vendor-card"]');
const card = (page, name) => cards(page).filter({ has: page.getByText(name, { exact: true }) });
const editor = (page) => page.getByTestId('editor-pane');
const EMPTY = 'No vendors yet. Add your trusted vendors to improve email sorting and security!';

async function storedVendors(server) {
  const { value } = await server.call('vendorsList', {});
  return value.vendors;
}

async function typeVendor(page, name, url) {
  await page.getByRole('button', { name: 'Add Vendor' }).first().click();
  const pane = editor(page);
  await pane.getByText('Add Vendor').first().waitFor();
  await pane.getByLabel('Vendor Name').fill(name);
  await pane.getByLabel('Vendor Domain').fill(url);
  return pane;
}

test('vendors', async (t) => {
  await withPage({}, async (server, page) => {
    await openPage(server, page);
    await countLocalEdits(page);
    await openSettingsTab(page, 'Vendors');

    await step(t, 'a vendor is added as typed and shows the default folder', ['vendorsUpsert'], async () => {
      await page.getByText(EMPTY).waitFor();
      const pane = await typeVendor(page, ' Acme ', ' acme.example ');
      const save = pane.getByRole('button', { name: 'Add Vendor' });
      assert.equal(await pane.getByLabel('Default Folder').inputValue(), 'Vendors');
      const from = await callCount(page);
      await save.click();
      await editor(page).waitFor({ state: 'detached' });
      await page.waitForFunction(() => window.__localEdits === 1);
      const mine = (await callsFrom(page, from)).filter(([name]) => name !== 'syncRoundtrip');
      assert.deepEqual(mine, [
        ['vendorsUpsert', { vendor: { id: '', vendor_name: ' Acme ', vendor_url: ' acme.example ', folder: '' } }],
        ['vendorsList', {}],
      ]);
      const [stored] = await storedVendors(server);
      assert.deepEqual([stored.vendor_name, stored.vendor_url, stored.folder], [' Acme ', ' acme.example ', 'Vendors']);
      await card(page, ' Acme ').getByText('→ Vendors').waitFor();
      assert.equal(await card(page, ' Acme ').locator('strong').innerText(), 'Vendors');
      assert.equal(await statusAfterSettings(page), 'Status: Loaded 1 vendors');
      await openSettingsTab(page, 'Vendors');
    });

    await step(t, 'a second vendor with the same domain is refused in a notice and the editor keeps it', ['vendorsUpsert'], async () => {
      const pane = await typeVendor(page, 'Other', 'ACME.example');
      const from = await callCount(page);
      await pane.getByRole('button', { name: 'Add Vendor' }).click();
      await waitForCall(page, 'vendorsUpsert', from);
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      const refusal = "A vendor with this URL already exists: ' Acme '. Please use a different URL.";
      assert.deepEqual(await answerPageDialog(page, 'OK'), { kind: 'notice', title: 'The vendor was not saved', message: refusal });
      // The sync that the first vendor asked for may fall in this step.
      const names = (await callsFrom(page, from)).map(([name]) => name).filter((name) => name !== 'syncRoundtrip');
      assert.deepEqual(names, ['vendorsUpsert']);
      assert.deepEqual(
        [await pane.getByLabel('Vendor Name').inputValue(), await pane.getByLabel('Vendor Domain').inputValue()],
        ['Other', 'ACME.example'],
      );
      assert.equal(await statusAfterSettings(page), `Status: ${refusal}`);
      assert.equal((await storedVendors(server)).length, 1);
      await openSettingsTab(page, 'Vendors');
    });

    await step(t, 'the search filters by name or domain as typed', ['vendorsUpsert'], async () => {
      await server.call('vendorsUpsert', { vendor: { id: '', vendor_name: 'Globex', vendor_url: 'mail.globex.test', folder: 'Bills' } });
      // The page learns of vendors stored elsewhere with its next load.
      await typeVendor(page, 'Initech', 'initech.test');
      await editor(page).getByRole('button', { name: 'Add Vendor' }).click();
      await editor(page).waitFor({ state: 'detached' });
      await card(page, 'Globex').getByText('→ Bills').waitFor();
      const search = page.getByRole('textbox', { name: 'Search vendors...' });
      for (const [text, count] of [['GLOBEX', 1], ['acme ', 1], ['globex ', 0], ['.test', 2], ['   ', 3]]) {
        await search.fill(text);
        await page.waitForFunction((n) => document.querySelectorAll('[data-testid="vendor-card"]').length === n, count);
        assert.equal(await cards(page).count(), count, text);
      }
      await search.fill('zzz');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="vendor-card"]').length === 0);
      assert.equal(await page.getByText(EMPTY).count(), 0);
      await search.fill('');
    });

    await step(t, 'delete asks first: cancel changes nothing, yes deletes and resets the open editor', ['vendorsDelete'], async () => {
      await card(page, 'Globex').getByRole('button', { name: 'Edit Vendor: Globex' }).click();
      await editor(page).getByText('Edit Vendor').waitFor();
      const trash = card(page, 'Initech').getByRole('button', { name: 'Delete vendor: Initech' });
      const from = await callCount(page);
      await trash.click();
      assert.equal((await answerPageDialog(page, 'Cancel')).title, 'Delete this vendor?');
      assert.deepEqual(await callsFrom(page, from), []);
      assert.equal(await editor(page).getByLabel('Vendor Name').inputValue(), 'Globex');
      assert.equal(await editor(page).getByRole('button', { name: 'Update Vendor' }).count(), 1);

      const edits = await page.evaluate(() => window.__localEdits);
      await trash.click();
      await answerPageDialog(page, 'Delete');
      await card(page, 'Initech').waitFor({ state: 'detached' });
      await page.waitForFunction((n) => window.__localEdits === n + 1, edits);
      const id = (await callsFrom(page, from))[0][1].id;
      assert.deepEqual(
        (await callsFrom(page, from)).filter(([name]) => name !== 'syncRoundtrip'),
        [['vendorsDelete', { id }], ['vendorsList', {}]],
      );
      // The editor stays open, now on an empty new vendor.
      await editor(page).getByText('Add Vendor').first().waitFor();
      assert.equal(await editor(page).getByLabel('Vendor Name').inputValue(), '');
      assert.equal((await storedVendors(server)).some((vendor) => vendor.id === id), false);
    });
  });
});

// A long list, some names long enough to wrap: only the cards in and near
// the view are drawn, wherever the list is scrolled to; the search finds a
// card far down; the focused card stays drawn when scrolled away, and Tab
// goes on from it to the next card.
test('a long vendor list draws the cards near the view', async () => {
  const pad = (n) => String(n).padStart(4, '0');
  const name = (i) => (i % 25 === 7 ? `Vendor ${pad(i)} ${'with a name long enough to wrap '.repeat(4)}` : `Vendor ${pad(i)}`);
  const COUNT = 400;
  const prepare = async (server) => {
    for (let start = 0; start < COUNT; start += 50) {
      const batch = Array.from({ length: 50 }, (_, k) =>
        server.call('vendorsUpsert', { vendor: { id: '', vendor_name: name(start + k), vendor_url: `v${pad(start + k)}.example`, folder: '' } }),
      );
      for (const { value } of await Promise.all(batch)) assert.equal(value?.ok, true);
    }
  };
  await withPage({ prepare }, async (server, page) => {
    await openPage(server, page);
    await openSettingsTab(page, 'Vendors');
    await card(page, 'Vendor 0000').waitFor();
    const list = cardList(page, 'vendors-tab');
    assert.equal(await list.getAttribute('data-entries'), String(COUNT));
    const drawnAtTop = await cards(page).count();
    assert.ok(drawnAtTop > 1 && drawnAtTop < 40, `${drawnAtTop} cards drawn`);
    // The list keeps the height of every card.
    const [height, smallest] = await list.evaluate((element) => [
      element.offsetHeight,
      Math.min(...[...element.querySelectorAll('[data-testid="vendor-card"]')].map((one) => one.offsetHeight)),
    ]);
    assert.ok(height >= COUNT * smallest, `${height} px for ${COUNT} cards of at least ${smallest} px`);

    for (const fraction of [0.25, 0.5, 0.75, 1]) {
      await scrollListTo(page, 'vendors-tab', fraction);
      await listCoveredByCards(page, 'vendors-tab');
      assert.ok((await cards(page).count()) < 40);
    }
    await page.waitForFunction(() => {
      const element = document.querySelector('[data-testid="vendors-tab"] [data-entries]').parentElement;
      element.scrollTop = element.scrollHeight;
      return [...element.querySelectorAll('[data-testid="vendor-card"]')].some((one) => one.textContent.startsWith('Vendor 0399'));
    });
    await card(page, 'Vendor 0399').getByRole('button', { name: 'Edit Vendor: Vendor 0399' }).waitFor();
    assert.equal(await card(page, 'Vendor 0000').count(), 0);

    const search = page.getByRole('textbox', { name: 'Search vendors...' });
    await search.fill('v0350.example');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="vendor-card"]').length === 1);
    assert.equal(await cards(page).first().getByText('Vendor 0350', { exact: true }).count(), 1);
    await search.fill('');

    await scrollListTo(page, 'vendors-tab', 0);
    await card(page, 'Vendor 0001').getByRole('button', { name: 'Delete vendor: Vendor 0001' }).focus();
    await scrollListTo(page, 'vendors-tab', 1);
    await listCoveredByCards(page, 'vendors-tab');
    await card(page, 'Vendor 0399').waitFor();
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Edit Vendor: Vendor 0002');
  });
});

// The message view's add-sender-as-vendor button on a scripted message in
// the "Vendor Promos" folder, on the harness page (the whole root) against
// the real back end: the account stands on a closed loopback port and the
// stand-in answers its mail commands with that one message.
const HEADER = {
  uid: 7, subject: 'Spring sale', from: 'Promo Team <news@mail.promo.example>',
  date: 'Tue, 1 Dec 2026 10:00:00 +0000', seen: true, flagged: false, folder: 'Vendor Promos',
};
const MESSAGE = {
  ok: true, message: 'Loaded message', mailbox: 'INBOX', uid: 7, subject: HEADER.subject, from: HEADER.from,
  to: 'me@example.test', cc: '', date: HEADER.date, body: 'Everything must go.', body_html: '', has_html: false,
  raw_source: '', security_level: 'safe', security_score: 0, security_reasons: [], attachments: [],
};
const headerList = { ok: true, message: 'Loaded 1 headers', mailbox: 'INBOX', headers: [HEADER] };
const MAIL_SCRIPT = {
  imapListMailboxes: { value: { ok: true, message: 'Found 1 mailboxes', mailboxes: ['INBOX'] } },
  imapIdleStart: { value: null },
  imapIdleStop: { value: null },
  imapFetchHeaders: { value: headerList },
  imapLoadCachedHeaders: { value: headerList },
  imapPrefetchRawSources: { value: { ok: true, message: 'All messages already classified' } },
  reclassifyInboxCachedMessages: { value: { ok: true, message: 'Reclassified 0 inbox messages' } },
  reclassifyStaleCachedMessages: { value: { ok: true, message: 'Reclassified 0 stale messages' } },
  imapFetchMessage: { value: MESSAGE },
  imapSetFlags: { value: { ok: true, message: 'Flags updated' } },
};

test('add sender as vendor opens the vendors tab with the domain and the folder; another tab closes it', async () => {
  const root = await ensureHarnessBuilt();
  const prepare = (server) => storeAccounts(server, ['Promo', 'me@example.test']);
  await withPage({ root, entry: 'harness.html', rules: MAIL_SCRIPT, prepare }, async (server, page) => {
    await page.goto(`${server.url}/harness.html`);
    await page.waitForFunction(() => window.__harness);
    await page.evaluate(() => window.__harness.mount({ state: { selectedFolder: 'Vendor Promos' } }));
    await page.waitForFunction(() => window.__harness.state().loadedHeaders.length === 1);
    const accountId = await page.evaluate(() => window.__harness.state().activeAccountId);
    // The list pane is the mailbox view's; the message is opened as its
    // row would open it.
    await page.evaluate(
      ([key, open]) => window.__harness.setState({ openMessageKey: key, openMessage: open }),
      [`${accountId}:INBOX:7`, MESSAGE],
    );
    const from = await callCount(page);
    await page.getByRole('button', { name: 'Add sender as Vendor' }).click();
    const pane = editor(page);
    await pane.getByText('Add Vendor').first().waitFor();
    await page.getByTestId('vendors-tab').waitFor();
    assert.equal(await pane.getByLabel('Vendor Domain').inputValue(), 'mail.promo.example');
    assert.equal(await pane.getByLabel('Vendor Name').inputValue(), '');
    assert.equal(await pane.getByLabel('Default Folder').inputValue(), 'Vendor Promos');
    assert.equal(await pane.getByRole('button', { name: 'Add Vendor' }).isDisabled(), true);
    assert.deepEqual(
      (await callsFrom(page, from)).filter(([name]) => name.startsWith('vendors')),
      [['vendorsList', {}]],
    );
    await page.getByTestId('settings-nav').getByRole('button', { name: 'Theme' }).click();
    await editor(page).waitFor({ state: 'detached' });
    await page.getByTestId('details-panel').waitFor();
  });
});
