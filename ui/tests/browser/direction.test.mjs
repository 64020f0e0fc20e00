// Right-to-left mail in Chromium: the body viewer's frame (on the harness
// page, under the page's content policy) takes the message's own
// direction, a plain-text body takes each line's, and the names, subjects
// and addresses of the list, the message header, the compose fields and
// the narrow layout take their own, apart from the text around them.
// Where a character stands is read off the drawn layout (the boxes of its
// text), not off attributes alone.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { openedMessage, scriptedMailRules } from './mailboxSupport.mjs';
import { startTestServer } from './server.mjs';
import { installStandInHost } from './standInHost.mjs';
import { FLAGS, answerPageDialog, openPage, storeAccounts, withPage, useBrowser } from './support.mjs';
import { buildHarness, harnessDir, messageFrame, mount, openHarness } from './viewerSupport.mjs';

useBrowser();

const ARABIC = 'مرحبا بكم، هذا نص.';
const PARENS = '(نسخة PDF)';

// In `root` (a document), for the first text node holding `text`: the
// left and right edges of the character at `index` of that text, and the
// computed direction of its element.
function placesIn(root, text, indexes) {
  const walker = root.createTreeWalker(root.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const at = node.data.indexOf(text);
    if (at === -1) continue;
    const edges = indexes.map((index) => {
      const range = root.createRange();
      range.setStart(node, at + index);
      range.setEnd(node, at + index + 1);
      const box = range.getBoundingClientRect();
      return [Math.round(box.left), Math.round(box.right)];
    });
    return { direction: getComputedStyle(node.parentElement).direction, edges };
  }
  return null;
}

const places = (target, text, indexes) =>
  target.evaluate(([source, t, i]) => new Function(`return (${source})`)()(document, t, i), [placesIn.toString(), text, indexes]);

// The Arabic sentence reads right to left: its first letter stands right
// of its closing full stop. The parenthesised note keeps its parentheses
// around it: the opening one (first in the text) at the right end.
async function readsRightToLeft(target, label) {
  const sentence = await places(target, ARABIC, [0, ARABIC.length - 1]);
  assert.equal(sentence?.direction, 'rtl', `${label}: direction of the Arabic line`);
  const [first, stop] = sentence.edges;
  assert.ok(stop[1] <= first[0], `${label}: the full stop ${stop} stands left of the first letter ${first}`);
  const note = await places(target, PARENS, [0, PARENS.length - 1]);
  const [open, close] = note.edges;
  assert.ok(close[1] <= open[0], `${label}: "(" ${open} right of ")" ${close}`);
}

describe('the body viewer and the plain body', () => {
  let browser;
  let server;
  let page;
  before(async () => {
    await buildHarness();
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
    server = await startTestServer({ root: harnessDir, entry: 'harness.html' });
    page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
    await installStandInHost(page);
    await openHarness(server, page);
  });
  after(async () => {
    await page?.close();
    await server?.close();
    await browser?.close();
  });

  test('an HTML body with dir="rtl" on its body, divs and paragraphs is drawn right to left in the frame', async () => {
    const html =
      `<html><head><title>x</title></head><body dir="rtl"><div dir="rtl"><p dir="rtl" lang="ar">${ARABIC}</p></div>` +
      `<p>${PARENS}</p><p dir="ltr" id="latin">Hello there.</p></body></html>`;
    await mount(page, 'PlainBodyView', { text: '' });
    await mount(page, 'MessageBodyView', { html, messageKey: 'acc:INBOX:1' });
    const frame = await messageFrame(page);
    assert.deepEqual(
      await frame.evaluate(() => [
        document.documentElement.getAttribute('dir'),
        getComputedStyle(document.documentElement).direction,
        getComputedStyle(document.body).direction,
        document.querySelector('p[lang]').getAttribute('lang'),
      ]),
      ['rtl', 'rtl', 'rtl', 'ar'],
    );
    await readsRightToLeft(frame, 'HTML body');
    // A paragraph marked ltr inside stays left to right.
    const latin = await places(frame, 'Hello there.', [0, 11]);
    assert.equal(latin.direction, 'ltr');
    assert.ok(latin.edges[0][1] <= latin.edges[1][0]);

    // A body without a direction keeps the frame left to right.
    await mount(page, 'PlainBodyView', { text: '' });
    await mount(page, 'MessageBodyView', { html: '<p>Plain</p>', messageKey: 'acc:INBOX:2' });
    const plainFrame = await messageFrame(page);
    assert.deepEqual(
      await plainFrame.evaluate(() => [document.documentElement.hasAttribute('dir'), getComputedStyle(document.body).direction]),
      [false, 'ltr'],
    );
  });

  test('a plain Arabic body reads right to left, each line in its own direction', async () => {
    await mount(page, 'PlainBodyView', { text: `${ARABIC}\nHello there.\n${PARENS}` });
    const body = page.getByTestId('plain-body');
    assert.equal(await body.evaluate((pre) => getComputedStyle(pre).direction), 'rtl');
    await readsRightToLeft(page, 'plain body');
    // The Latin line between them reads left to right from the left edge.
    const latin = await places(page, 'Hello there.', [0, 11]);
    const box = await body.boundingBox();
    assert.ok(latin.edges[0][1] <= latin.edges[1][0], `Latin line ${latin.edges}`);
    assert.ok(latin.edges[0][0] < box.x + box.width / 2, `Latin line starts at ${latin.edges[0][0]}, body from ${box.x}`);
  });
});

describe('names, subjects and addresses', () => {
  const SENDER = 'محمد أحمد <mohamed@example.org>';
  const SUBJECT = `${ARABIC} ${PARENS}`;
  const HEADERS = [
    { uid: 2, subject: SUBJECT, from: SENDER, date: 'Mon, 1 Jan 2024 10:00:00 +0000', seen: false, flagged: true, folder: 'INBOX' },
    { uid: 1, subject: 'Latin subject', from: 'Ann <ann@example.org>', date: 'Mon, 1 Jan 2024 09:00:00 +0000', seen: true, flagged: false, folder: 'INBOX' },
  ];
  const opened = openedMessage({ uid: 2, subject: SUBJECT, from: SENDER, body: ARABIC });
  const rules = scriptedMailRules({ headers: HEADERS, mailboxes: ['INBOX'], opened });
  // The direction of the element that holds `text` as its own text.
  const directionOf = (scope, text) =>
    scope.getByText(text, { exact: true }).first().evaluate((element) => getComputedStyle(element).direction);
  // The direction of the box that cuts `text` when it is too long for its
  // line: a line cut in its own direction is cut at its end.
  const cutDirection = (scope, text) =>
    scope.getByText(text, { exact: true }).first().evaluate((element) => {
      let box = element;
      while (box && getComputedStyle(box).textOverflow !== 'ellipsis') box = box.parentElement;
      return box ? getComputedStyle(box).direction : null;
    });

  test('take their own direction in the list, the message header, the compose fields and the narrow layout', async () => {
    await withPage({ rules, prepare: (s) => storeAccounts(s, ['Home', 'me@home.test']) }, async (server, page) => {
      await openPage(server, page, { settled: false });
      const list = page.getByTestId('list-pane');
      await list.getByText(SUBJECT, { exact: true }).waitFor();
      assert.equal(await directionOf(list, SUBJECT), 'rtl');
      assert.equal(await directionOf(list, SENDER), 'rtl');
      assert.equal(await directionOf(list, 'Latin subject'), 'ltr');
      assert.equal(await cutDirection(list, SUBJECT), 'rtl');
      assert.equal(await cutDirection(list, 'Latin subject'), 'ltr');
      // The sender's address stays at the end of the name as written: the
      // "<" of the address right of the name's first letter would mean
      // the line were laid out left to right.
      const sender = await places(page, SENDER, [0, SENDER.indexOf('<')]);
      assert.ok(sender.edges[1][1] <= sender.edges[0][0], `list sender ${sender.edges}`);

      await list.getByText(SUBJECT, { exact: true }).click();
      const header = page.getByTestId('message-header');
      await header.getByText(SENDER, { exact: true }).waitFor();
      assert.equal(await directionOf(header, SUBJECT), 'rtl');
      assert.equal(await cutDirection(header, SUBJECT), 'rtl');
      assert.equal(await directionOf(header, SENDER), 'rtl');
      assert.equal(await directionOf(header, 'me@home.test'), 'ltr');

      await page.getByRole('button', { name: 'New Message' }).click();
      const compose = page.getByRole('dialog', { name: 'New Message' });
      await compose.getByPlaceholder('Email subject').fill(SUBJECT);
      await compose.getByPlaceholder('recipient@example.com').fill(SENDER);
      for (const placeholder of ['Email subject', 'recipient@example.com']) {
        assert.equal(await compose.getByPlaceholder(placeholder).evaluate((input) => getComputedStyle(input).direction), 'rtl');
      }
      await compose.getByPlaceholder('cc1@example.com, cc2@example.com').fill('ann@example.org');
      assert.equal(
        await compose.getByPlaceholder('cc1@example.com, cc2@example.com').evaluate((input) => getComputedStyle(input).direction),
        'ltr',
      );
      await compose.getByRole('button', { name: 'Close' }).first().click();
      await answerPageDialog(page, 'Discard');

      await page.setViewportSize({ width: 390, height: 844 });
      const narrowList = page.getByTestId('mobile-message-list');
      await narrowList.getByText(SUBJECT, { exact: true }).waitFor();
      assert.equal(await directionOf(narrowList, SUBJECT), 'rtl');
      assert.equal(await directionOf(narrowList, SENDER), 'rtl');
      await narrowList.getByText(SUBJECT, { exact: true }).click();
      const narrowHeader = page.getByTestId('mobile-message-header');
      await narrowHeader.getByText(SENDER, { exact: true }).waitFor();
      assert.equal(await directionOf(narrowHeader, SUBJECT), 'rtl');
      assert.equal(await directionOf(narrowHeader, SENDER), 'rtl');
      assert.equal(await page.getByTestId('plain-body').last().evaluate((body) => getComputedStyle(body).direction), 'rtl');
    });
  });
});
