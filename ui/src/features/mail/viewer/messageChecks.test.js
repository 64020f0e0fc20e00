import { describe, expect, test } from 'vitest';
import { checkFrameMessage, linkAction } from './messageChecks.js';

const TOKEN = 'ab'.repeat(16);
const frameWindow = { name: 'the current frame' };
const otherWindow = { name: 'another frame' };
const event = (data, { origin = 'null', source = frameWindow } = {}) => ({ origin, source, data });
const current = { frameWindow, token: TOKEN, mode: 'proxy' };
const image = (fields) => ({ type: 'fetch-remote-image', imgId: 'remote-img-3-k2', url: 'https://a.test/x.png', token: TOKEN, ...fields });

describe('frame messages', () => {
  test.each([
    ['a link from the current frame', event({ type: 'open-external-url', url: 'https://a.test', token: TOKEN }), current, 'link'],
    ['a mail link', event({ type: 'compose-email', url: 'mailto:a@b', token: TOKEN }), current, 'link'],
    ['another origin', event({ type: 'open-external-url', url: 'https://a', token: TOKEN }, { origin: 'app://localhost' }), current, null],
    ['another window', event({ type: 'open-external-url', url: 'https://a', token: TOKEN }, { source: otherWindow }), current, null],
    ['no frame', event({ type: 'open-external-url', url: 'https://a', token: TOKEN }), { ...current, frameWindow: null }, null],
    ['no token', event({ type: 'open-external-url', url: 'https://a' }), current, null],
    ['another token', event({ type: 'open-external-url', url: 'https://a', token: 'cd'.repeat(16) }), current, null],
    ['no viewer token', event({ type: 'open-external-url', url: 'https://a', token: '' }), { ...current, token: '' }, null],
    ['not an object', event('open-external-url'), current, null],
    ['no type', event({ url: 'https://a', token: TOKEN }), current, null],
    ['an unknown type', event({ type: 'remote-image-result', token: TOKEN }), current, null],
    ['a URL not text', event({ type: 'open-external-url', url: 5, token: TOKEN }), current, null],
    ['a URL too long', event({ type: 'open-external-url', url: `https://a/${'x'.repeat(8192)}`, token: TOKEN }), current, null],
    ['an image request', event(image({ width: 10, height: 2, styleHint: 'x' })), current, 'image'],
    ['an image request while blocked', event(image()), { ...current, mode: 'blocked' }, null],
    ['an image id of another form', event(image({ imgId: 'img-1' })), current, null],
    ['an image id with upper case', event(image({ imgId: 'remote-img-1-AB' })), current, null],
    ['a width of 0', event(image({ width: 0 })), current, null],
    ['a fractional height', event(image({ height: 1.5 })), current, null],
    ['a width as text', event(image({ width: '10' })), current, null],
    ['an empty URL', event(image({ url: '  ' })), current, null],
    ['a style hint not text', event(image({ styleHint: {} })), current, null],
    ['the end of a long body taken in', event({ type: 'body-complete', token: TOKEN }), current, 'complete'],
    ['the end of a long body from another window', event({ type: 'body-complete', token: TOKEN }, { source: otherWindow }), current, null],
    ['the end of a long body without the token', event({ type: 'body-complete' }), current, null],
  ])('%s', (_name, e, state, kind) => {
    expect(checkFrameMessage(e, state)?.kind ?? null).toBe(kind);
  });

  test('an image request is passed on trimmed, missing sizes as null', () => {
    expect(checkFrameMessage(event(image({ url: ' https://a.test/x.png ', width: 3 })), current)).toEqual({
      kind: 'image',
      request: { imgId: 'remote-img-3-k2', url: 'https://a.test/x.png', width: 3, height: null, styleHint: null },
    });
  });
});

describe('links', () => {
  test.each([
    ['https://a.test/x', { action: 'open', url: 'https://a.test/x' }],
    ['HTTP://A.TEST/X', { action: 'open', url: 'HTTP://A.TEST/X' }],
    [' https://a.test/ ', { action: 'open', url: ' https://a.test/ ' }],
    ['mailto:a%20b@c.test?subject=x', { action: 'compose', to: 'a%20b@c.test' }],
    ['MAILTO:x@y.test', { action: 'compose', to: 'x@y.test' }],
    ['mailto:', { action: 'compose', to: '' }],
    ['ftp://a.test/', null],
    ['tel:+1', null],
    ['javascript:alert(1)', null],
    ['relative/page', null],
    ['', null],
  ])('%j', (url, action) => {
    expect(linkAction(url)).toEqual(action);
  });
});
