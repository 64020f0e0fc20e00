// The message body viewer in Chromium, on the harness page (built under
// the page's content policy) with the stand-in host and the real back end:
// remote content stays blocked and reaches nothing, images come only
// through the fetcher (six at a time, two hundred per frame), the frame is
// sandboxed to scripts only, real link clicks reach the URL opener or the
// compose event and nothing else, and messages that are not the current
// frame's own are ignored.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startTestServer } from './server.mjs';
import { installStandInHost } from './standInHost.mjs';
import { chromium } from 'playwright-core';
import { FLAGS, style } from './support.mjs';
import {
  PNG_DATA_URL,
  answerImages,
  buildHarness,
  countingServer,
  fetchCalls,
  frameElement,
  harnessDir,
  imageStates,
  messageFrame,
  mount,
  openHarness,
} from './viewerSupport.mjs';

let browserInstance;
const browser = () => browserInstance;
let server;
let page;
let counter;
let logDir;
let urlLog;

before(async () => {
  await buildHarness();
  browserInstance = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
  counter = await countingServer();
  logDir = mkdtempSync(path.join(tmpdir(), 'vantaro-viewer.'));
  urlLog = path.join(logDir, 'urls');
  // The driver records the URLs it is asked to open in this file.
  process.env.VANTARO_DRIVER_URL_LOG = urlLog;
  delete process.env.VANTARO_DRIVER_IMAGE_HOSTS;
  server = await startTestServer({ root: harnessDir, entry: 'harness.html' });
  page = await browser().newPage({ viewport: { width: 1000, height: 700 } });
  page.on('pageerror', (error) => {
    throw error;
  });
  await installStandInHost(page);
  await openHarness(server, page);
});

after(async () => {
  await page?.close();
  await server?.close();
  counter?.close();
  await browserInstance?.close();
  rmSync(logDir, { recursive: true, force: true });
});

const openedUrls = () => (existsSync(urlLog) ? readFileSync(urlLog, 'utf8').split('\n').filter(Boolean) : []);

// Two animation frames of the page and of the message frame: time for any
// load either might still start.
async function settle(frame) {
  for (const target of [page, frame]) {
    await target.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  }
}

async function view(props, component = 'MessageBodyView') {
  // Another component first, so the viewer starts afresh.
  await mount(page, 'PlainBodyView', { text: '' });
  await mount(page, component, props);
  if (component !== 'MessageBodyView') return null;
  return messageFrame(page);
}

test('remote content loads nothing while blocked; Load Images asks the fetcher once per img with its sizes', async () => {
  const u = counter.url;
  const html =
    `<style>body { background: url(${u}/style-element.png) }</style>` +
    `<div style="background: url('${u}/style-attr.png') no-repeat red">styled</div>` +
    `<img src="${u}/loaded.png" width="10" height="20">` +
    `<img src="${u}/blocked.png">` +
    `<img src="${u}/error.png" width="auto" height="0">` +
    `<img src="${u}/rejected.png">`;
  const frame = await view({ html, messageKey: 'acc:INBOX:1' });
  await page.getByText('Images and external content blocked for your privacy').waitFor();
  await settle(frame);
  assert.deepEqual(await fetchCalls(page), []);
  assert.deepEqual(await imageStates(frame), [null, null, null, null]);
  const srcdoc = await frameElement(page).getAttribute('srcdoc');
  assert.ok(!srcdoc.includes('style-attr.png') && !srcdoc.includes('loaded.png'), srcdoc);
  assert.match(srcdoc, /style="background: none no-repeat red"/);

  const answers = {
    'loaded.png': { ok: true, blocked: false, dataUrl: PNG_DATA_URL, mimeType: 'image/png', width: 1, height: 1 },
    'blocked.png': { ok: false, blocked: true, reason: 'Blocked: likely tracker' },
    'error.png': { ok: false, blocked: false, reason: 'server fell over' },
    'rejected.png': { reject: 'Image fetch failed: refused' },
  };
  const stats = await answerImages(page, (args) => answers[args.url.split('/').pop()]);
  await page.getByRole('button', { name: 'Load Images' }).click();
  await page.getByText('Images and external content blocked for your privacy').waitFor({ state: 'detached' });
  const proxyFrame = await messageFrame(page);
  await proxyFrame.waitForFunction(() => document.querySelectorAll('img[data-remote-state="loading"]').length === 0);
  assert.deepEqual(await imageStates(proxyFrame), ['loaded', 'blocked', 'error', 'blocked']);
  assert.equal(await proxyFrame.locator('img').nth(2).getAttribute('alt'), 'server fell over');
  assert.equal(await proxyFrame.locator('img').nth(0).getAttribute('src'), PNG_DATA_URL);
  const calls = (await fetchCalls(page)).map(({ url, expectedWidth, expectedHeight, styleHint }) => [
    url.slice(u.length), expectedWidth, expectedHeight, styleHint,
  ]);
  assert.deepEqual(calls, [
    ['/loaded.png', 10, 20, ''],
    ['/blocked.png', null, null, ''],
    ['/error.png', null, null, ''],
    ['/rejected.png', null, null, ''],
  ]);
  assert.equal(stats.calls, 4);
  await settle(proxyFrame);
  // The style element's and the style attribute's references stay
  // unloaded in proxy mode too: the frame's policy admits data: images only.
  assert.deepEqual(counter.requests, []);
  await page.unroute('**/host/invoke');
});

test('300 images: six fetches at most in flight, 200 per frame, the rest blocked without a call', async () => {
  const html = Array.from({ length: 300 }, (_, i) => `<img src="https://img.test/${i}.png" width="4" height="4">`).join('');
  const stats = await answerImages(
    page,
    () => ({ ok: true, blocked: false, dataUrl: PNG_DATA_URL, mimeType: 'image/png', width: 4, height: 4 }),
    { delay: 2 },
  );
  await view({ html, messageKey: 'acc:INBOX:300' });
  await page.getByRole('button', { name: 'Load Images' }).click();
  const frame = await messageFrame(page);
  await frame.waitForFunction(() => document.querySelectorAll('img[data-remote-state="loading"]').length === 0, null, {
    timeout: 20000,
  });
  const states = await imageStates(frame);
  assert.equal(states.filter((s) => s === 'loaded').length, 200);
  assert.deepEqual(states.slice(200), Array(100).fill('blocked'));
  assert.equal(stats.calls, 200);
  assert.ok(stats.most <= 6 && stats.most >= 2, `most in flight: ${stats.most}`);
  // In document order.
  const urls = (await fetchCalls(page)).slice(-200).map((args) => args.url);
  assert.deepEqual(urls, Array.from({ length: 200 }, (_, i) => `https://img.test/${i}.png`));
  await page.unroute('**/host/invoke');
});

test('a new message cancels the queue: held fetches answer into nothing, queued ones are never sent', async () => {
  const html = Array.from({ length: 20 }, (_, i) => `<img src="https://held.test/${i}.png">`).join('');
  await page.evaluate(() => window.__standIn.script('emailFetchRemoteImage', { hold: true }));
  await view({ html, messageKey: 'acc:INBOX:20' });
  await page.getByRole('button', { name: 'Load Images' }).click();
  await page.waitForFunction(() => window.__standIn.held().length === 6);
  await mount(page, 'MessageBodyView', { html, messageKey: 'acc:INBOX:21' });
  await page.getByRole('button', { name: 'Load Images' }).waitFor();
  await page.evaluate(() =>
    window.__standIn.release('emailFetchRemoteImage', { value: { ok: false, blocked: true, reason: 'late' } }),
  );
  await page.waitForFunction(() => window.__standIn.unsettled() === 0);
  assert.equal((await fetchCalls(page)).filter((c) => c.url.startsWith('https://held.test/')).length, 6);
});

test('the frame is sandboxed to scripts only and gets no script, handler or javascript: of the message', async () => {
  const html =
    '<p>hello</p><script>window.parent.postMessage("x", "*")</script>' +
    '<a href="javascript:alert(1)">js</a><div onclick="alert(1)" onmouseover="alert(2)">d</div>' +
    '<img src="cid:logo" onerror="alert(3)"><iframe src="https://x.test/"></iframe>';
  await view({ html, messageKey: 'acc:INBOX:2' });
  const frame = frameElement(page);
  assert.equal(await frame.getAttribute('sandbox'), 'allow-scripts');
  const srcdoc = await frame.getAttribute('srcdoc');
  assert.equal(srcdoc.match(/<script/g).length, 1);
  assert.match(srcdoc, /<script data-token="[0-9a-f]{32}">/);
  for (const bad of ['onclick', 'onmouseover', 'onerror', 'javascript:', '<iframe']) {
    assert.ok(!srcdoc.includes(bad), `${bad} in ${srcdoc}`);
  }
  assert.equal(await style(frame, 'borderTopStyle'), 'none');
});

test('real clicks: web links reach the URL opener as written, mail links raise open-compose, others do nothing', async () => {
  const links = [
    ['https://example.test/a?b=1&c=%20', 'web'],
    ['HTTP://Example.TEST/Upper', 'upper'],
    ['page.html', 'relative'],
    ['tel:+3412345', 'tel'],
    ['data:text/html,<b>hi</b>', 'data'],
    ['https://example.test/blank', 'blank', ' target="_blank"'],
    ['mailto:a%20b@example.test?subject=Hi', 'mail'],
    ['MAILTO:upper@example.test', 'mail upper'],
    ['#section', 'fragment'],
  ];
  const html =
    links.map(([href, text, extra = '']) => `<p><a href="${href.replace(/&/g, '&amp;')}"${extra}>${text}</a></p>`).join('') +
    '<p id="section">section</p>';
  const frame = await view({ html, messageKey: 'acc:INBOX:3' });
  const before = openedUrls().length;
  const pages = browser().contexts().flatMap((c) => c.pages()).length;
  const frameLocator = page.frameLocator('iframe[title="email_content"]');
  for (const [, text] of links) {
    await frameLocator.getByText(text, { exact: true }).click();
    assert.equal(frame.url(), 'about:srcdoc', text);
  }
  await page.waitForFunction((n) => window.__composeEvents.length >= n, 2);
  await page.waitForFunction(() => window.__standIn.unsettled() === 0);
  assert.deepEqual(openedUrls().slice(before), [
    'https://example.test/a?b=1&c=%20',
    'HTTP://Example.TEST/Upper',
    'https://example.test/blank',
  ]);
  assert.deepEqual(await page.evaluate(() => window.__composeEvents), [
    { to: 'a%20b@example.test' },
    { to: 'upper@example.test' },
  ]);
  assert.equal(browser().contexts().flatMap((c) => c.pages()).length, pages);
  assert.equal(frame.url(), 'about:srcdoc');
});

test('messages from another window, without the token or with another are ignored', async () => {
  const frame = await view({ html: '<p>token</p>', messageKey: 'acc:INBOX:4' });
  const token = (await frameElement(page).getAttribute('srcdoc')).match(/data-token="([0-9a-f]{32})"/)[1];
  const before = openedUrls().length;
  // A sandboxed frame of another's (origin "null" too) with the right token.
  await page.evaluate(() => {
    const other = document.createElement('iframe');
    other.setAttribute('sandbox', 'allow-scripts');
    other.srcdoc = '<p>other</p>';
    other.id = 'other';
    document.body.appendChild(other);
  });
  const other = await (await page.locator('#other').elementHandle()).contentFrame();
  await other.waitForLoadState('load');
  const post = (target, message) => target.evaluate((m) => window.parent.postMessage(m, '*'), message);
  await post(other, { type: 'open-external-url', url: 'https://other-window.test/', token });
  await page.evaluate((t) => window.postMessage({ type: 'open-external-url', url: 'https://page.test/', token: t }, '*'), token);
  await post(frame, { type: 'open-external-url', url: 'https://no-token.test/' });
  await post(frame, { type: 'open-external-url', url: 'https://wrong-token.test/', token: '0'.repeat(32) });
  await post(frame, { type: 'compose-email', url: 'mailto:x@y.test' });
  // A blocked frame asks for no image, whatever it sends.
  await post(frame, { type: 'fetch-remote-image', imgId: 'remote-img-0-abc', url: 'https://i.test/x.png', token });
  // The frame's own, last: it is acted on, the others were not.
  await post(frame, { type: 'open-external-url', url: 'https://own-frame.test/', token });
  await page.waitForFunction(() => window.__standIn.log.some((c) => c.args?.url === 'https://own-frame.test/'));
  await page.waitForFunction(() => window.__standIn.unsettled() === 0);
  assert.deepEqual(openedUrls().slice(before), ['https://own-frame.test/']);
  assert.deepEqual(await page.evaluate(() => window.__composeEvents.filter((d) => d.to === 'x@y.test')), []);
  assert.equal((await fetchCalls(page)).filter((c) => c.url === 'https://i.test/x.png').length, 0);
  await page.evaluate(() => document.getElementById('other').remove());
});

test('Load Images lasts for the key in one viewer; a new viewer shows the message blocked again', async () => {
  const html = '<img src="https://img.test/a.png">';
  const banner = page.getByText('Images and external content blocked for your privacy');
  await answerImages(page, () => ({ ok: false, blocked: true, reason: 'no' }));
  await view({ html, messageKey: 'acc:INBOX:5' });
  await page.getByRole('button', { name: 'Load Images' }).click();
  await banner.waitFor({ state: 'detached' });
  await mount(page, 'MessageBodyView', { html, messageKey: 'acc:INBOX:6' });
  await banner.waitFor();
  await mount(page, 'MessageBodyView', { html, messageKey: 'acc:INBOX:5' });
  await banner.waitFor({ state: 'detached' });
  await view({ html, messageKey: 'acc:INBOX:5' });
  await banner.waitFor();
  await page.unroute('**/host/invoke');
});

// Polls `check` until it answers true.
async function until(check) {
  while (!(await check())) await new Promise((resolve) => setTimeout(resolve, 50));
}

test('Load Images keeps the place the reader has scrolled to', async () => {
  // Remote content that changes no layout when loaded: a background.
  const html = `<p style="background:url('https://img.test/bg.png')">top</p>${'<p style="height:200px;margin:0">line</p>'.repeat(30)}`;
  const blocked = await view({ html, messageKey: 'acc:INBOX:8' });
  await page.evaluate(() => {
    window.__places = [];
    addEventListener('message', (event) => event.data?.type === 'scrolled' && window.__places.push(event.data.y));
  });
  await frameElement(page).hover();
  await page.mouse.wheel(0, 1500);
  await blocked.waitForFunction(() => window.scrollY >= 1000);
  // The page has heard where the reader stopped.
  let y = -1;
  await until(async () => {
    y = await blocked.evaluate(() => window.scrollY);
    return (await page.evaluate(() => window.__places.at(-1))) === y;
  });
  // The first line in view, and where it stands.
  const inView = () => {
    const lines = [...document.querySelectorAll('p')];
    const index = lines.findIndex((line) => line.getBoundingClientRect().top >= 0);
    return [index, lines[index].getBoundingClientRect().top];
  };
  const [line, top] = await blocked.evaluate(inView);
  await page.getByRole('button', { name: 'Load Images' }).click();
  await page.getByText('Images and external content blocked for your privacy').waitFor({ state: 'detached' });
  const proxied = await messageFrame(page);
  await proxied.waitForFunction(
    ([at, where]) => Math.abs(document.querySelectorAll('p')[at].getBoundingClientRect().top - where) < 2,
    [line, top],
  );
});

test('a re-render with the same message keeps the same frame document', async () => {
  const frame = await view({ html: '<p>same</p>', messageKey: 'acc:INBOX:7' });
  await frame.evaluate(() => {
    window.__marker = 'kept';
  });
  const srcdoc = await frameElement(page).getAttribute('srcdoc');
  await mount(page, 'MessageBodyView', { html: '<p>same</p>', messageKey: 'acc:INBOX:7', securityReasons: [] });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  assert.equal(await frame.evaluate(() => window.__marker), 'kept');
  assert.equal(await frameElement(page).getAttribute('srcdoc'), srcdoc);
});

// Blocks whose parse depends on what came before: a bold run a paragraph
// end leaves open, an unclosed table, raw text, a "<" inside a quoted
// value, CR LF, a character of two UTF-16 units, and references to the
// counting server; repeated past several of the parser's parts, so the
// parts end in every kind of place.
const TRICKY_BLOCK = (i) =>
  `<p>a${i}<b>bold</p>still bold</b><table><tr><td>cell<i>it` +
  `<img src="${counter.url}/part-${i}.png"><link rel="stylesheet" href="${counter.url}/part-${i}.css">` +
  `<div title="x<y ${i}" style="background:url('https://a.test/${i}')">v</div>\r\n` +
  `<style>p>b{color:red}</style><script>if (a<b) x()</script>&amp;&nbsp;&#x1F600;\u{1F600}<!-- c${i} --></table>t${i}`;

test('a long body prepared in slices is the body prepared at once', async () => {
  const html = Array.from({ length: 1500 }, (_, i) => TRICKY_BLOCK(i)).join('');
  assert.ok(html.length > 3 * 64 * 1024);
  const connections = counter.connections();
  const frame = await view({ html, messageKey: 'acc:INBOX:9' });
  assert.ok(frame);
  const srcdoc = await frameElement(page).getAttribute('srcdoc');
  const atOnce = await page.evaluate((h) => window.__viewerSteps.prepareBodyHtml(h, 'blocked'), html);
  assert.ok(atOnce.includes('t1499'));
  assert.ok(srcdoc.includes(atOnce), 'the frame holds the body as prepared at once');
  // Parsing in parts fetched nothing the body refers to.
  assert.equal(counter.connections(), connections);
  assert.deepEqual(counter.requests, []);
});

test('the security warning shows above HTML and plain-text bodies alike', async () => {
  await view({ html: '<p>x</p>', messageKey: 'acc:INBOX:8', securityLevel: 'danger', securityReasons: ['Lookalike domain', 'Link mismatch'] });
  const banner = page.getByRole('alert');
  await banner.waitFor();
  assert.equal(await style(banner, 'color'), 'rgb(132, 32, 41)');
  assert.equal(await style(banner, 'backgroundColor'), 'rgb(255, 245, 245)');
  assert.deepEqual(await banner.locator('div').allTextContents(), [
    '⚠️ Security Warning',
    '• Lookalike domain',
    '• Link mismatch',
    'Be cautious with links and attachments from unknown or suspicious senders.',
  ]);
  await view({ html: '<p>x</p>', messageKey: 'acc:INBOX:9', securityLevel: 'suspicious', securityReasons: [] });
  assert.equal(await page.getByRole('alert').count(), 0);
  await view({ text: 'plain body', securityLevel: 'suspicious', securityReasons: ['Urgent wording'] }, 'PlainBodyView');
  assert.equal(await style(page.getByRole('alert'), 'color'), 'rgb(133, 100, 4)');
  assert.match(await page.getByRole('alert').textContent(), /• Urgent wording/);
  assert.equal(await page.getByTestId('plain-body').textContent(), 'plain body');
});

test('Load Images through the real fetcher: imgs at a loopback server end refused, keep their alt text and are counted; no connection is made', async () => {
  const start = counter.connections();
  const html = `<img src="${counter.url}/real.png" width="5" height="5"><img src="${counter.url}/logo.png" alt="Shop logo" width="160" height="40">`;
  const frame0 = await view({ html, messageKey: 'acc:INBOX:10' });
  assert.ok(frame0);
  await page.getByRole('button', { name: 'Load Images' }).click();
  const frame = await messageFrame(page);
  await frame.waitForFunction(() => [...document.querySelectorAll('img')].every((img) => img.getAttribute('data-remote-state') === 'blocked'), null, {
    timeout: 20000,
  });
  assert.equal((await fetchCalls(page)).filter((c) => c.url === `${counter.url}/real.png`).length, 1);
  assert.equal(counter.connections(), start);
  assert.deepEqual(counter.requests, []);
  // The refused logo shows its alt text in its place; the banner says how
  // many could not be loaded and why.
  assert.deepEqual(
    await frame.evaluate(() => [...document.querySelectorAll('img')].map((img) => [img.alt, getComputedStyle(img).opacity])),
    [['', '0'], ['Shop logo', '1']],
  );
  assert.match(await page.getByTestId('image-failures-banner').innerText(), /^🖼️\s+2 image\(s\) could not be loaded: address refused \(2\)$/);
});

test('style sheets import nothing and only absolute image sources reach the frame, in short and long bodies alike', async () => {
  // Every refusal of the frame's own policy is noted in the frame.
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (event) => window.__violations.push(`${event.violatedDirective} ${event.blockedURI}`));
  });
  const u = counter.url;
  const hostile =
    `<style>@import url(${u}/plain.css);p{color:red}</style>` +
    '<style>@\\69mport "data:text/css,b{color:blue}";</style>' +
    `<style>@IMPORT '${u}/upper.css' screen;</style>` +
    `<img src="${u}/remote.png"><img src="x"><img src="/y.png"><img src="about:blank"><img src="ftp://127.0.0.1/z"><img src="cid:logo"><img src="${PNG_DATA_URL}">`;
  const padding = (n) => Array.from({ length: n }, (_, i) => `<p>padding ${i} ${'x'.repeat(24)}</p>`).join('');
  const bodies = [
    ['short', `<p>first</p>${hostile}`],
    ['past the first piece and part', `${padding(2500)}${hostile}${padding(10)}`],
    ['inside a large container', `<p>first</p><div>${padding(2500)}${hostile}</div>`],
  ];
  await answerImages(page, () => ({ ok: false, blocked: true, reason: 'Blocked' }));
  for (const [name, html] of bodies) {
    // The split bodies in blocked mode; images loaded change nothing of how
    // they are split.
    const modes = name === 'short' ? [['acc:INBOX:20', false], ['acc:INBOX:21', true]] : [['acc:INBOX:20', false]];
    for (const [key, load] of modes) {
      let frame = await view({ html, messageKey: `${key}-${name}` });
      if (load) {
        await page.getByRole('button', { name: 'Load Images' }).click();
        await page.getByRole('button', { name: 'Load Images' }).waitFor({ state: 'detached' });
        frame = await messageFrame(page);
        await frame.waitForFunction(() => document.querySelector('img[data-remote-state="blocked"]'));
      }
      await frame.locator('img').first().waitFor({ state: 'attached' });
      await settle(frame);
      const seen = await frame.evaluate(() => ({
        imports: [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules]).filter((rule) => rule instanceof CSSImportRule).length,
        // The remote image first is the fetcher's (which ends it blocked).
        sources: [...document.images].slice(1).map((img) => img.getAttribute('src')),
        red: getComputedStyle(document.querySelector('p')).color,
        // Not counted: the stand-in host's event stream (its script runs in
        // the frame too, the program's host has none there) and cid:
        // sources, which the frame has no way to resolve.
        violations: window.__violations.filter((text) => !text.startsWith('connect-src') && text !== 'img-src cid'),
      }));
      const what = `${name}${load ? ', images loaded' : ''}`;
      assert.equal(seen.imports, 0, what);
      assert.deepEqual(seen.sources, ['', '', null, '', 'cid:logo', PNG_DATA_URL], what);
      // The rest of the sheet still applies.
      assert.equal(seen.red, 'rgb(255, 0, 0)', what);
      assert.deepEqual(seen.violations, [], what);
    }
  }
  await page.unroute('**/host/invoke');
  assert.deepEqual(counter.requests, []);
});

// Parsed in parts, as the viewer parses a long body it shows part by part:
// every part sanitised, the parts joined the body prepared at once, for
// bodies whose parse depends on what the parser has not read yet.
test('a long body given out in parts as it is parsed is the body prepared at once', async () => {
  const results = await page.evaluate(() => {
    const many = (n, piece) => Array.from({ length: n }, (_, i) => piece(i)).join('');
    const words = 'lorem ipsum dolor sit amet '.repeat(4);
    const bodies = {
      newsletter: `<center>${many(1500, (i) => `<table><tr><td style="background:url('https://a.test/${i}')"><img src="https://a.test/${i}.png"><h2>H${i}</h2><p>text ${i}</p></td></tr></table>`)}</center><p>end</p>`,
      stray: many(1500, (i) => `<table><tr><td>c${i}</td></tr>stray ${i}<b>b${i} ${words}</table></b><p>a<b>x${i}</p>still ${words}</b>`),
      containers: `<div>${many(60, (i) => `<blockquote>${many(30, (j) => `<p>${i}.${j} ${words}</p>`)}</blockquote>`)}</div>${many(2000, () => `<i>${words}</i>`)}`,
      hostile: many(3000, (i) => `<p onclick="x()">p${i}<script>y()</script><a href="javascript:z()">j</a><img src=x onerror=w()><iframe src="https://a.test/"></iframe></p>`),
    };
    const { bodyPreparation, prepareBodyHtml } = window.__viewerSteps;
    return Object.entries(bodies).flatMap(([name, html]) => ['blocked', 'proxy'].map((mode) => {
      const parts = [];
      const steps = bodyPreparation(html, mode, 2000, true, (part) => parts.push(part));
      let step;
      do step = steps.next(); while (!step.done);
      const whole = prepareBodyHtml(html, mode);
      const bad = parts.filter((p) => p.kind !== 'close' && /<script|onclick|onerror|javascript:|<iframe/.test(p.html));
      return { name, mode, size: html.length, same: step.value === whole, joined: parts.map((p) => p.text).join('') === whole, parts: parts.length, bad: bad.length };
    }));
  });
  for (const r of results) {
    const what = `${r.name} in ${r.mode} mode`;
    assert.ok(r.size > 3 * 64 * 1024, what);
    assert.ok(r.parts > 3, what);
    assert.deepEqual([r.same, r.joined, r.bad], [true, true, 0], what);
  }
});

// A newsletter laid out for 600 pixels, as most HTML mail is.
const NEWSLETTER =
  '<table width="600" cellpadding="0" cellspacing="0" style="width:600px"><tr><td style="padding:20px">' +
  '<h1>Weekly news</h1><p>Every story of the week in one place, with a long line of text to wrap.</p>' +
  '</td></tr></table>';

test('a 600-px newsletter shows whole in the reading pane of a 1400×650 window, its text selectable; a much wider body scrolls', async () => {
  const desk = await browser().newPage({ viewport: { width: 1400, height: 650 } });
  try {
    await installStandInHost(desk);
    await openHarness(server, desk);
    for (const [html, fits] of [[NEWSLETTER, true], [NEWSLETTER.replaceAll('600', '1200'), false]]) {
      await desk.evaluate((body) => {
        window.__harness.mount({ component: 'PageFrame', state: {
          openMessage: { uid: 1, subject: 'News', from: 'News <n@news.example>', to: 'me@x.example', date: 'Mon, 1 Jun 2026',
            body: '', body_html: body, has_html: true, attachments: [] },
          openMessageKey: 'acc:INBOX:1',
        } });
      }, html);
      const frame = await messageFrame(desk);
      await frame.waitForFunction(() => document.body.hasAttribute('data-fit'));
      const shown = await frame.evaluate(() => ({
        scrolls: document.documentElement.scrollWidth > document.documentElement.clientWidth,
        fit: Number(document.body.getAttribute('data-fit')),
        selected: (() => {
          const range = document.createRange();
          range.selectNodeContents(document.querySelector('p'));
          getSelection().removeAllRanges();
          getSelection().addRange(range);
          return getSelection().toString().startsWith('Every story');
        })(),
      }));
      assert.equal(shown.scrolls, !fits, JSON.stringify(shown));
      assert.equal(shown.fit < 1, fits, JSON.stringify(shown));
      assert.equal(shown.selected, true);
    }
  } finally {
    await desk.close();
  }
});
