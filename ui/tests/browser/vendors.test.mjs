// The vendor settings on the built page with the stand-in host, against
// the real back end through vantaro-driver: a vendor added untrimmed, the
// duplicate refused in an alert with the editor kept, the search, and the
// delete with its confirmation. The steps share one page and back end, in
// this order.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { callCount, callsFrom, countLocalEdits, openSettingsTab, statusAfterSettings, waitForCall } from './settingsSupport.mjs';
import { notBuiltYet, openPage, skipUnless, useBrowser, withPage } from './support.mjs';

useBrowser();

const notBuilt = await notBuiltYet({
  vendorsList: {},
  vendorsUpsert: { vendor: { id: '', vendor_name: 'Probe', vendor_url: 'probe.example', folder: '' } },
  vendorsDelete: { id: 'none' },
});
const step = (t, name, needed, run) => t.test(name, { skip: skipUnless(notBuilt, ...needed) }, run);

const cards = (page) => page.getByTestId('vendor-card');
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

    await step(t, 'a second vendor with the same domain is refused in an alert and the editor keeps it', ['vendorsUpsert'], async () => {
      const pane = await typeVendor(page, 'Other', 'ACME.example');
      const alerts = [];
      page.once('dialog', (dialog) => {
        alerts.push(dialog.message());
        dialog.accept();
      });
      const from = await callCount(page);
      await pane.getByRole('button', { name: 'Add Vendor' }).click();
      await waitForCall(page, 'vendorsUpsert', from);
      await page.waitForFunction(() => window.__standIn.unsettled() === 0);
      const refusal = "A vendor with this URL already exists: ' Acme '. Please use a different URL.";
      assert.deepEqual(alerts, [refusal]);
      assert.deepEqual((await callsFrom(page, from)).map(([name]) => name), ['vendorsUpsert']);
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
      const asked = [];
      page.once('dialog', (dialog) => {
        asked.push(dialog.message());
        dialog.dismiss();
      });
      const from = await callCount(page);
      await trash.click();
      assert.deepEqual(asked, ['Delete this vendor?']);
      assert.deepEqual(await callsFrom(page, from), []);
      assert.equal(await editor(page).getByLabel('Vendor Name').inputValue(), 'Globex');
      assert.equal(await editor(page).getByRole('button', { name: 'Update Vendor' }).count(), 1);

      const edits = await page.evaluate(() => window.__localEdits);
      page.once('dialog', (dialog) => dialog.accept());
      await trash.click();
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
