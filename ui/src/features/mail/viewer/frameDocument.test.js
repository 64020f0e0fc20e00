import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { JSDOM } from 'jsdom';
import { describe, expect, test } from 'vitest';
import { FRAME_SCRIPT_PATH, frameScriptHashSource, pagePolicy } from '../../../../build-steps/contentPolicy.js';
import { FRAME_POLICY, FRAME_SCRIPT, FRAME_SCRIPT_HASH_SOURCE, frameDocument, newFrameToken } from './frameDocument.js';

const TOKEN = '0123456789abcdef0123456789abcdef';

describe('the frame document', () => {
  test('its parts, in order, with the body before the script', () => {
    const doc = frameDocument('<p>hi</p>', { token: TOKEN });
    const order = [
      '<!doctype html><html><head><meta charset="utf-8">',
      `<meta http-equiv="Content-Security-Policy" content="${FRAME_POLICY}">`,
      '<meta name="viewport" content="width=device-width, initial-scale=1.0">',
      '<style>',
      '</head><body><p>hi</p>',
      `<script data-token="${TOKEN}">`,
      '</script></body></html>',
    ];
    let at = 0;
    for (const part of order) {
      const found = doc.indexOf(part, at);
      expect(found, part).toBeGreaterThanOrEqual(at);
      at = found + part.length;
    }
    expect(doc.endsWith('</script></body></html>')).toBe(true);
    expect(doc).toContain(`>${FRAME_SCRIPT}</script>`);
  });

  test('the stylesheet carries the font size', () => {
    const doc = frameDocument('', { token: TOKEN, fontSize: 17 });
    expect(doc).toContain('font-size: 17px; line-height: 1.6');
    expect(doc).toContain('td > div[style*="font-size:0"] > table td div');
    expect(frameDocument('', { token: TOKEN })).toContain('font-size: 14px; line-height: 1.6');
  });

  test('it needs a 128-bit token; each new one differs', () => {
    expect(() => frameDocument('', {})).toThrow();
    expect(() => frameDocument('', { token: 'abc' })).toThrow();
    const a = newFrameToken();
    expect(a).toMatch(/^[0-9a-f]{32}$/);
    expect(newFrameToken()).not.toBe(a);
  });

  test('the page, the frame and the build agree on the frame script hash', () => {
    const file = readFileSync(FRAME_SCRIPT_PATH, 'utf8');
    expect(FRAME_SCRIPT).toBe(file);
    const expected = `'sha256-${createHash('sha256').update(file, 'utf8').digest('base64')}'`;
    expect(frameScriptHashSource()).toBe(expected);
    expect(FRAME_SCRIPT_HASH_SOURCE).toBe(expected);
    expect(FRAME_POLICY).toBe(
      `default-src 'none'; img-src data: cid:; style-src 'unsafe-inline'; script-src ${expected}; font-src data:; ` +
        "connect-src 'none'; media-src 'none'; object-src 'none'; frame-src 'none'; child-src 'none'; " +
        "base-uri 'none'; form-action 'none';",
    );
    expect(pagePolicy(expected)).toBe(
      `default-src 'self'; script-src 'self' ${expected}; style-src 'self' 'unsafe-inline'; ` +
        "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; frame-src 'none'; " +
        "object-src 'none'; base-uri 'none'; form-action 'none'",
    );
    // The frame script is plain ASCII, so no encoding can change its hash.
    expect(/^[\x09\x0a\x0d\x20-\x7e]*$/.test(file)).toBe(true);
  });
});

// Runs the frame document in a window of its own (its own parent), noting
// what the script posts. The window draws frames (requestAnimationFrame), as
// the reading pane's frame does.
function runFrame(body) {
  const posted = [];
  const dom = new JSDOM(frameDocument(body, { token: TOKEN }), {
    runScripts: 'dangerously',
    pretendToBeVisual: true,
    beforeParse(window) {
      window.addEventListener('message', (event) => posted.push(event.data));
    },
  });
  const { window } = dom;
  const flush = () => new Promise((resolve) => window.setTimeout(resolve, 0));
  const answer = async (data) => {
    // As the page posts it: from the parent window (here the frame's own).
    window.dispatchEvent(new window.MessageEvent('message', { data: { type: 'remote-image-result', ...data }, source: window }));
    await flush();
  };
  return { window, document: window.document, posted, flush, answer };
}

describe('the frame script', () => {
  test('asks once per img with a data-remote-src, with ids, sizes and style hints', async () => {
    const frame = runFrame(
      '<img data-remote-src="https://a.test/1.png" width="1" height="1" style="border:0">' +
        '<img data-remote-src="" width="5">' +
        '<img data-remote-src="https://a.test/1.png" width="auto" height="0">' +
        '<img src="cid:x">',
    );
    await frame.flush();
    const requests = frame.posted.filter((m) => m.type === 'fetch-remote-image');
    expect(requests.map(({ imgId, ...rest }) => rest)).toEqual([
      { type: 'fetch-remote-image', url: 'https://a.test/1.png', styleHint: 'border:0', width: 1, height: 1, token: TOKEN },
      { type: 'fetch-remote-image', url: 'https://a.test/1.png', styleHint: '', token: TOKEN },
    ]);
    expect(requests[0].imgId).toMatch(/^remote-img-0-[a-z0-9]+$/);
    expect(requests[1].imgId).toMatch(/^remote-img-2-[a-z0-9]+$/);
    const imgs = frame.document.querySelectorAll('img');
    expect(imgs[0].getAttribute('data-remote-state')).toBe('loading');
    expect(imgs[0].alt).toBe('loading image...');
    expect(imgs[0].style.minWidth).toBe('');
    expect(imgs[2].style.minWidth).toBe('120px');
    expect(imgs[2].style.minHeight).toBe('40px');
    expect(imgs[1].hasAttribute('data-remote-state')).toBe(false);
  });

  test('applies the four states from the answers, and drops answers it cannot place', async () => {
    const frame = runFrame(
      ['a', 'b', 'c', 'd'].map((n) => `<img data-remote-src="https://a.test/${n}.png" width="10">`).join(''),
    );
    await frame.flush();
    const ids = frame.posted.filter((m) => m.type === 'fetch-remote-image').map((m) => m.imgId);
    // Not from the parent window: ignored.
    frame.window.dispatchEvent(
      new frame.window.MessageEvent('message', { data: { type: 'remote-image-result', imgId: ids[0], ok: true, dataUrl: 'data:,' } }),
    );
    await frame.flush();
    expect(frame.document.querySelector('img').getAttribute('data-remote-state')).toBe('loading');
    await frame.answer({ imgId: ids[0], ok: true, blocked: false, dataUrl: 'data:image/png;base64,AA' });
    await frame.answer({ imgId: ids[1], ok: false, blocked: true, reason: 'Blocked: likely tracker', dataUrl: null });
    await frame.answer({ imgId: ids[2], ok: false, blocked: false, reason: 'broken', dataUrl: null });
    await frame.answer({ imgId: ids[3], ok: false, blocked: false, reason: null, dataUrl: null });
    await frame.answer({ imgId: 'remote-img-9-zz', ok: true, dataUrl: 'data:image/png;base64,AA' });
    await frame.answer({ ok: true, dataUrl: 'data:image/png;base64,AA' });
    const imgs = [...frame.document.querySelectorAll('img')];
    expect(imgs.map((img) => img.getAttribute('data-remote-state'))).toEqual(['loaded', 'blocked', 'error', 'error']);
    expect(imgs[0].getAttribute('src')).toBe('data:image/png;base64,AA');
    expect(imgs[0].className).toBe('');
    expect(imgs[1].style.opacity).toBe('0');
    expect(imgs[1].alt).toBe('');
    expect(imgs[2].alt).toBe('broken');
    expect(imgs[2].className).toBe('remote-image-error');
    expect(imgs[2].style.minWidth).toBe('');
    expect(imgs[2].style.minHeight).toBe('40px');
    expect(imgs[3].alt).toBe('image failed');
  });

  test('cancels every link click, a #fragment too; web and mail links go to the page as written', async () => {
    const hrefs = [
      'https://a.test/x?y=1',
      'HTTP://A.TEST/UP',
      'mailto:a@b.test?subject=x',
      'MailTo:c@d.test',
      'relative.html',
      'tel:+1',
      'data:text/html,x',
      'javascript:void(0)',
      '#top',
    ];
    const frame = runFrame(hrefs.map((href, i) => `<a id="l${i}" href="${href}"><span>link ${i}</span></a>`).join(''));
    const outcomes = [];
    for (let i = 0; i < hrefs.length; i += 1) {
      const click = new frame.window.MouseEvent('click', { bubbles: true, cancelable: true });
      frame.document.querySelector(`#l${i} span`).dispatchEvent(click);
      outcomes.push(click.defaultPrevented);
    }
    await frame.flush();
    expect(outcomes).toEqual(hrefs.map(() => true));
    expect(frame.posted.map(({ type, url, token }) => [type, url, token])).toEqual([
      ['open-external-url', 'https://a.test/x?y=1', TOKEN],
      ['open-external-url', 'HTTP://A.TEST/UP', TOKEN],
      ['compose-email', 'mailto:a@b.test?subject=x', TOKEN],
      ['compose-email', 'MailTo:c@d.test', TOKEN],
    ]);
  });
});
