// The shared dialogs and text windows on the harness page in Chromium:
// placement, moving and resizing, Copy, closing, wrapping and stacking.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';
import { buildHarness, dialogCalls, mountComponent, openHarness } from './dialogHarness.mjs';
import { box, style, useBrowser, WINDOW, withPage } from './support.mjs';

useBrowser();

let harnessDir;
before(async () => {
  harnessDir = await buildHarness();
});

const RAW = `Subject: raw\r\nFrom: a@example.test\r\n\r\n${Array.from({ length: 4000 }, (_, i) => `line ${i}`).join('\r\n')}\r\nEND`;

const drag = async (page, from, to) => {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
};

test('dialogs and text windows on the harness page', async (t) => {
  await withPage({ root: harnessDir, entry: 'harness.html', standIn: false }, async (server, page) => {
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    await openHarness(server, page);

    await t.test('the raw-source window opens 800×600 centred, moves by its header, resizes down to 400×300', async () => {
      await mountComponent(page, 'RawSourceWindow', { rawSource: RAW });
      const win = page.getByRole('dialog', { name: 'Raw Email Source' });
      await win.waitFor();
      assert.deepEqual(await box(win), { x: (WINDOW.width - 800) / 2, y: (WINDOW.height - 600) / 2, width: 800, height: 600 });
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('role')), 'dialog');

      // By the title, partly off the top-left of the view.
      await drag(page, { x: 400, y: 45 }, { x: 50, y: 10 });
      assert.deepEqual(await box(win), { x: -50, y: -10, width: 800, height: 600 });
      // A press on a header button drags too.
      const copy = win.getByRole('button', { name: 'Copy' });
      const c = await box(copy);
      await drag(page, { x: c.x + 5, y: c.y + 5 }, { x: c.x + 105, y: c.y + 55 });
      assert.deepEqual(await box(win), { x: 50, y: 40, width: 800, height: 600 });

      const handle = page.getByTestId('raw-source-window-resize');
      const h = await box(handle);
      await drag(page, { x: h.x + 12, y: h.y + 12 }, { x: h.x - 100, y: h.y - 50 });
      assert.deepEqual(await box(win), { x: 50, y: 40, width: 688, height: 538 });
      const h2 = await box(handle);
      await drag(page, { x: h2.x + 12, y: h2.y + 12 }, { x: 60, y: 60 });
      assert.deepEqual(await box(win), { x: 50, y: 40, width: 400, height: 300 });
      // The press ended over the backdrop: the window stays.
      assert.equal(await win.count(), 1);
      assert.equal(await style(page.locator('pre'), 'wordBreak'), 'break-all');
    });

    await t.test('Copy puts the whole text on the clipboard', async () => {
      await page.getByRole('button', { name: 'Copy' }).click();
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      assert.equal(copied, RAW);
      assert.deepEqual(await dialogCalls(page), []);
    });

    await t.test('a click inside stays, a click on the backdrop closes, the next showing starts afresh', async () => {
      const win = page.getByRole('dialog', { name: 'Raw Email Source' });
      await page.locator('pre').click();
      assert.equal(await win.count(), 1);
      await page.mouse.click(1300, 600);
      await win.waitFor({ state: 'detached' });
      assert.deepEqual(await dialogCalls(page), ['onClose']);
      await mountComponent(page, 'RawSourceWindow', { rawSource: RAW });
      assert.deepEqual(await box(win), { x: 300, y: 25, width: 800, height: 600 });
      await mountComponent(page, 'ClassificationDebugWindow', { debugInfo: 'Folder: INBOX' });
      const report = page.getByRole('dialog', { name: 'Classification Information' });
      assert.deepEqual(await box(report), { x: 350, y: 75, width: 700, height: 500 });
      await report.getByRole('button', { name: '✕' }).click();
      await report.waitFor({ state: 'detached' });
    });

    await t.test('a long unbroken line wraps inside the unsubscribe result, which without url offers only Close', async () => {
      const message = `Unsubscribed from https://shop.example/${'x'.repeat(2000)}\nsecond line`;
      await mountComponent(page, 'UnsubscribeResult', { message, unsubscribeUrl: '' });
      const dialog = page.getByRole('dialog', { name: 'Unsubscribe Result' });
      const text = page.getByTestId('unsubscribe-result-message');
      assert.equal(await text.innerText(), message);
      const { width } = await box(dialog);
      assert.equal(width, 480);
      const sizes = await text.evaluate((el) => ({ scroll: el.scrollWidth, client: el.clientWidth, height: el.clientHeight }));
      assert.equal(sizes.scroll, sizes.client);
      assert.ok(sizes.height > 200, `the long line wraps onto many lines (${sizes.height}px)`);
      assert.deepEqual(await dialog.getByRole('button').allInnerTexts(), ['Close']);
      // The backdrop does nothing.
      await page.mouse.click(20, 20);
      assert.equal(await dialog.count(), 1);
      await mountComponent(page, 'UnsubscribeResult', { message: 'ok', unsubscribeUrl: 'https://shop.example/u' });
      await dialog.getByRole('button', { name: 'Open Unsubscribe Link' }).click();
      assert.equal(await style(dialog.getByRole('button', { name: 'Open Unsubscribe Link' }), 'backgroundColor'), 'rgb(0, 102, 204)');
      assert.deepEqual(await dialogCalls(page), ['onOpenUrl']);
    });

    await t.test('the account-delete confirmation: faded until ticked, then the danger colour; a backdrop press or Escape closes', async () => {
      await mountComponent(page, 'AccountDeleteConfirm', {});
      const dialog = page.getByRole('dialog', { name: 'Delete Account' });
      const del = dialog.getByRole('button', { name: 'Delete' });
      assert.equal(await del.isDisabled(), true);
      assert.equal(await style(del, 'opacity'), '0.6');
      await dialog.getByLabel('I confirm deletion of all account records from the database').check();
      assert.equal(await del.isDisabled(), false);
      assert.equal(await style(del, 'backgroundColor'), 'rgb(220, 38, 38)');
      assert.equal(await style(del, 'opacity'), '1');
      await page.mouse.move(20, 20);
      await page.mouse.down();
      await dialog.waitFor({ state: 'detached' });
      await page.mouse.up();
      assert.deepEqual(await dialogCalls(page), ['onConfirmChange', 'onClose']);
      await mountComponent(page, 'AccountDeleteConfirm', {});
      await dialog.waitFor();
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      assert.deepEqual(await dialogCalls(page), ['onClose']);
    });

    await t.test('where they overlap, a delete dialog lies above a text window above Block & Unsubscribe', async () => {
      await mountComponent(page, 'DialogStack', {});
      const top = (x, y) =>
        page.evaluate(([px, py]) => {
          const hit = document.elementFromPoint(px, py);
          return hit.closest('[role="dialog"]')?.getAttribute('aria-labelledby')
            ? document.getElementById(hit.closest('[role="dialog"]').getAttribute('aria-labelledby')).textContent
            : null;
        }, [x, y]);
      // The centre: all three overlap there; each backdrop covers the
      // dialogs below it.
      assert.equal(await top(700, 325), 'Delete Account');
      await page.getByRole('dialog', { name: 'Delete Account' }).getByRole('button', { name: 'Cancel' }).click();
      assert.equal(await top(700, 325), 'Raw Email Source');
      await page.getByRole('button', { name: '✕' }).click();
      assert.equal(await top(700, 325), 'Unsubscribe & Block');
    });
  });
});
