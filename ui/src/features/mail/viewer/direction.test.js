import { describe, expect, it } from 'vitest';
import { documentDirection } from './direction.js';
import { frameDocument, newFrameToken } from './frameDocument.js';
import { BLOCKED, prepareBodyHtml } from './prepare.js';

describe('text direction of a message body', () => {
  it('keeps dir (ltr, rtl, auto, in any case) and lang on the elements the viewer allows, and drops other dir values', () => {
    const body = prepareBodyHtml(
      '<body dir="rtl"><div dir="RTL" lang="ar">مرحبا.</div><p dir=" auto ">x</p><span dir="sideways">y</span>' +
        '<table dir="ltr"><tr><td lang="he">z</td></tr></table></body>',
      BLOCKED,
    );
    expect(body).toBe(
      '<div dir="rtl" lang="ar">مرحبا.</div><p dir="auto">x</p><span>y</span>' +
        '<table dir="ltr"><tbody><tr><td lang="he">z</td></tr></tbody></table>',
    );
  });

  it.each([
    ['<html><body dir="rtl"><p>x</p></body></html>', 'rtl'],
    ["<body class=a DIR='Auto'>x", 'auto'],
    ['<body dir=ltr>x', 'ltr'],
    // The html element's when the body has none.
    ['<html dir="rtl" lang="ar"><head></head><body><p>x</p></body></html>', 'rtl'],
    // The body's wins over the html element's; the first of two dir attributes counts.
    ['<html dir="ltr"><body dir="rtl" dir="ltr">x</body></html>', 'rtl'],
    ['<body dir="up">x', null],
    ['<body data-dir="rtl" title="dir=rtl">x', null],
    ['<p dir="rtl">only a paragraph</p>', null],
    ['<bodyx dir="rtl">x', null],
    ['', null],
  ])('%s gives the frame root %s', (html, expected) => {
    expect(documentDirection(html)).toBe(expected);
  });

  it('puts the direction on the frame root only when it is one of the three', () => {
    const token = newFrameToken();
    expect(frameDocument('<p>x</p>', { token, dir: 'rtl' })).toMatch(/^<!doctype html><html dir="rtl"><head>/);
    expect(frameDocument('<p>x</p>', { token, dir: '"><script>' })).toMatch(/^<!doctype html><html><head>/);
    expect(frameDocument('<p>x</p>', { token })).toMatch(/^<!doctype html><html><head>/);
  });
});
