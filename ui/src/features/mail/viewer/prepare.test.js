import { describe, expect, test } from 'vitest';
import {
  FIRST_PIECE,
  KEPT_CHARACTERS,
  PARSE_CHUNK,
  detectRemoteContent,
  forgetPreparations,
  isRemoteUrl,
  keepPreparation,
  keptPreparation,
  prepareBodyHtml,
  prepareBodyHtmlInSlices,
  rewriteParsedBody,
  rewriteRemoteContent,
  sanitizeInlineStyle,
  stripRemoteSrcAttributes,
  toAbsoluteRemoteUrl,
} from './prepare.js';
import { VIEWER_PURIFY_CONFIG, purifier, sanitizeForViewer } from './purify.js';

describe('remote URLs', () => {
  test.each([
    ['http://a.test/x', true],
    ['  HTTPS://a.test/x', true],
    ['//cdn.test/x.png', true],
    ['cid:logo@x', false],
    ['data:image/png;base64,AA', false],
    ['/relative.png', false],
    ['', false],
    [undefined, false],
  ])('isRemoteUrl(%j) is %s', (value, remote) => {
    expect(isRemoteUrl(value)).toBe(remote);
  });

  test.each([
    [' //cdn.test/x ', 'https://cdn.test/x'],
    ['http://a.test', 'http://a.test'],
    ['cid:x', 'cid:x'],
  ])('toAbsoluteRemoteUrl(%j) is %j', (value, absolute) => {
    expect(toAbsoluteRemoteUrl(value)).toBe(absolute);
  });
});

describe('sanitizeInlineStyle', () => {
  test.each([
    ['', true, ''],
    ['background: url(https://t.test/a.png) no-repeat #fff', true, 'background: none no-repeat #fff'],
    ["background: url('cid:logo')", true, 'background: url("cid:logo")'],
    ['background: URL( "data:image/png;base64,AA" )', true, 'background: url("data:image/png;base64,AA")'],
    ['background: url(/local.png)', true, 'background: none'],
    ['background: url(//cdn.test/x)', true, 'background: none'],
    ['background: url()', false, 'background: none'],
    ['background: url(https://t.test/a.png)', false, 'background: url("https://t.test/a.png")'],
    ['width: expression(alert(1)); color: red', true, 'width: ); color: red'],
    ['width: EXPRESSION (x)', false, 'width:'],
    ['a: url(http://x.test/1) url(cid:2)', true, 'a: none url("cid:2")'],
  ])('%j (blocking %s) gives %j', (value, blocking, result) => {
    expect(sanitizeInlineStyle(value, blocking)).toBe(result);
  });
});

describe('detectRemoteContent', () => {
  test.each([
    ['<img src="//cdn.test/x.png">', true],
    ["<IMG SRC='http://a.test/x'>", true],
    ['<img src=http://a.test/unquoted>', false],
    ['<img src="">', false],
    ['<img src="cid:x">', false],
    ['<table background="https://a.test/bg.png">', true],
    ['<div style="background:url(\'https://a.test/bg\')">', true],
    ['<div style="background:url(&quot;https://a.test/bg&quot;)">', true],
    ['<div style="color:red">', false],
    ['<style>body{background:url(https://a.test/x)}</style>', false],
    ['<a href="https://a.test/">link</a>', false],
    ['<p title="<img src=\'http://x\'>">text</p>', false],
    ['', false],
  ])('%j → %s', (html, found) => {
    expect(detectRemoteContent(html)).toBe(found);
  });
});

describe('rewriteRemoteContent', () => {
  test.each([
    ['<img src="https://a.test/x.png" alt="a">', 'blocked', '<img src="" alt="a">'],
    ['<img src="https://a.test/x.png" alt="a">', 'proxy', '<img src="" data-remote-src="https://a.test/x.png" alt="a">'],
    ['<img src="//cdn.test/x.png">', 'proxy', '<img src="" data-remote-src="https://cdn.test/x.png">'],
    ['<img alt="q" src="https://a.test/?a=1&amp;b=&quot;2&quot;">', 'proxy',
      '<img alt="q" src="" data-remote-src="https://a.test/?a=1&amp;b=&quot;2&quot;">'],
    ['<img src="cid:logo">', 'blocked', '<img src="cid:logo">'],
    ['<div style="background:url(https://a.test/b) red">', 'blocked', '<div style="background:none red">'],
    ['<div style="background:url(https://a.test/b)">', 'blocked', '<div style="background:none">'],
    ['<div style="background:url(&quot;https://a.test/b&quot;)">', 'proxy', '<div style="background:url(&quot;https://a.test/b&quot;)">'],
    ['<div style="">x</div>', 'blocked', '<div >x</div>'],
    ['<p title="a > b" style="color:red">', 'blocked', '<p title="a > b" style="color:red">'],
    ['<script src="https://a.test/x.js"></script>', 'proxy', '<script src="https://a.test/x.js"></script>'],
  ])('%j in %s mode', (html, mode, result) => {
    expect(rewriteRemoteContent(html, mode)).toBe(result);
  });
});

describe('prepareBodyHtml', () => {
  test('empty html gives an empty body', () => {
    expect(prepareBodyHtml('', 'blocked')).toBe('');
    expect(prepareBodyHtml(undefined, 'proxy')).toBe('');
  });

  test('script, handlers, javascript: links, forms and frames never reach the frame', () => {
    const out = prepareBodyHtml(
      '<p onclick="x()">a</p><script>alert(1)</script><a href="javascript:alert(1)">j</a>' +
        '<img src="x.png" onerror="y()" srcset="a.png 2x"><iframe src="https://a.test"></iframe><form><input></form>',
      'proxy',
    );
    for (const bad of ['onclick', '<script', 'javascript:', 'onerror', 'srcset', '<iframe', '<form', '<input']) {
      expect(out).not.toContain(bad);
    }
    expect(out).toContain('<a>j</a>');
  });

  test('the head is dropped, body style elements pass unchanged, schemes follow the pattern', () => {
    const out = prepareBodyHtml(
      '<html><head><style>h{}</style></head><body><style>p { background: url(https://a.test/x) }</style>' +
        '<a href="tel:+1">t</a><a href="xmpp:a@b">x</a><a href="relative/page">r</a><a href="vbscript:x">v</a></body></html>',
      'blocked',
    );
    expect(out).not.toContain('h{}');
    expect(out).toContain('<style>p { background: url(https://a.test/x) }</style>');
    expect(out).toContain('<a href="tel:+1">t</a>');
    expect(out).toContain('<a href="xmpp:a@b">x</a>');
    expect(out).toContain('<a href="relative/page">r</a>');
    expect(out).toContain('<a>v</a>');
  });

  test('an unquoted remote source is blocked once parsed; the message\'s own data-remote-src is dropped', () => {
    expect(prepareBodyHtml('<img src=https://a.test/u.png>', 'blocked')).toBe('<img src="">');
    expect(prepareBodyHtml('<img src=https://a.test/u.png>', 'proxy')).toBe(
      '<img src="" data-remote-src="https://a.test/u.png">',
    );
    expect(prepareBodyHtml('<img data-remote-src="https://evil.test/t.png">', 'blocked')).toBe('<img>');
    expect(prepareBodyHtml('<img src="cid:x" data-remote-src="https://evil.test/t.png">', 'proxy')).toBe(
      '<img src="cid:x">',
    );
  });

  test('style attributes are cleaned per mode after parsing', () => {
    const html = '<div style="background: url(\'https://a.test/b.png\') no-repeat red">x</div>';
    expect(prepareBodyHtml(html, 'blocked')).toBe('<div style="background: none no-repeat red">x</div>');
    expect(prepareBodyHtml(html, 'proxy')).toBe(
      '<div style="background: url(&quot;https://a.test/b.png&quot;) no-repeat red">x</div>',
    );
  });

  // First children (which the marker element must not displace), comments,
  // and what stays where it stands.
  test.each([
    ['<b>first</b> rest', '<b>first</b> rest'],
    ['  lead <i>x</i>', 'lead <i>x</i>'],
    ['<remove>kept</remove><p>y</p>', 'kept<p>y</p>'],
    ['<div>&lt;b</div>', '<div>&lt;b</div>'],
    ['<p id="x" for="y" patchsrc="z" data-n="1">p</p>', '<p data-n="1">p</p>'],
    ['<form><input name="a"></form><p>z</p>', '<p>z</p>'],
    ['<template><img src="x" onerror="y()"></template>t', 't'],
    ['<p>a</p><!--note--><p>b</p>', '<p>a</p><p>b</p>'],
    ['<table><tr><td>a</td></tr><!--[if mso]><b><![endif]--></table><!--end-->', '<table><tbody><tr><td>a</td></tr></tbody></table>'],
    ['only text<!--x-->', 'only text'],
  ])('%j gives %j', (html, result) => {
    expect(prepareBodyHtml(html, 'blocked')).toBe(result);
    expect(prepareBodyHtml(html, 'proxy')).toBe(result);
  });

  // A body is sanitised as a copy; DOMPurify's walk where it stands (with
  // its comments still there) is the reference. Each body ends on a check
  // that fails: DOMPurify's markup probe keeps its position after a match.
  test.each([
    '<div>&lt;b<!--<x>--></div><p>&lt;c</p>',
    '<p>a &lt;b<!--x--><i>c</i></p><p>&lt;d</p>',
    '<img src="https://a.test/x.png" style="background:url(https://a.test/y)"><form><input></form><template><p>t</p></template>',
  ])('%j is sanitised as it would be where it stands', (html) => {
    for (const mode of ['blocked', 'proxy']) {
      const body = new DOMParser().parseFromString(html, 'text/html').body;
      rewriteParsedBody(body, mode);
      purifier.sanitize(body, { ...VIEWER_PURIFY_CONFIG, IN_PLACE: true });
      expect(prepareBodyHtml(html, mode)).toBe(body.innerHTML);
    }
  });

  // The sanitiser refuses to clean these where they stand; the viewer must
  // still show something and never throw (a throw would stop the page).
  test.each([
    ['a frameset for a body', '<frameset><frame src="https://a.test/"><script>x()</script></frameset>', ''],
    ['a text-only body with markup in a comment', '\u0000&lt;!--<!--a--!>', '&lt;!--'],
  ])('%s is cleaned as text instead', (_name, html, expected) => {
    for (const mode of ['blocked', 'proxy']) expect(prepareBodyHtml(html, mode)).toBe(expected);
  });

  test('plain text and malformed markup come through as the parser makes them', () => {
    expect(prepareBodyHtml('just <b>text', 'blocked')).toBe('just <b>text</b>');
    expect(prepareBodyHtml('<table><tr><td>a', 'blocked')).toBe('<table><tbody><tr><td>a</td></tr></tbody></table>');
  });
});

// A body of many pieces of ten elements: top-level nodes of every kind, a
// container holding a container with many children, and a table.
describe('a large body is prepared in pieces', () => {
  const block = (i) =>
    `<span style="background:url(https://a.test/${i})">s${i}</span><img src="//a.test/${i}.png" data-remote-src="x">` +
    `<!--c${i}-->text ${i} &amp; &lt;b&gt;&nbsp;`;
  const many = (n, piece) => Array.from({ length: n }, (_, i) => piece(i)).join('');
  const html =
    `<html><head><title>t</title></head><body>${many(30, block)}` +
    `<center style="color:red"><div>${many(30, (i) => `<p onclick="x()">p${i}<script>y()</script></p>`)}</div></center>` +
    `<table><tr><td>${many(25, (i) => `<b>${i}</b>`)}</td></tr></table></body></html>`;

  test.each(['blocked', 'proxy'])('in %s mode the pieces joined are the body sanitised whole', (mode) => {
    const body = new DOMParser().parseFromString(html, 'text/html').body;
    rewriteParsedBody(body, mode);
    expect(prepareBodyHtml(html, mode, 10)).toBe(sanitizeForViewer(body.innerHTML));
  });

  test('in slices: the same body, or nothing once it is no longer wanted', async () => {
    expect(await prepareBodyHtmlInSlices(html, 'blocked', () => false, 10)).toBe(prepareBodyHtml(html, 'blocked'));
    expect(await prepareBodyHtmlInSlices(html, 'blocked', () => true, 10)).toBeNull();
  });
});

// Style sheets bring in nothing and images load only from an absolute
// URL, wherever the element stands: at once, in pieces of ten elements,
// and as text (a frameset makes the parsed body unusable).
describe('no @import and no image source the frame would resolve itself', () => {
  const filler = Array.from({ length: 40 }, (_, i) => `<p>${i}</p>`).join('');
  const hostile =
    '<style>@import url(https://a.test/1.css);p{color:red}</style>' +
    `${filler}<div>${filler}<style>b{}\n@\\69mport "data:text/css,p{}";</style></div>` +
    '<img src="x"><img src=" //a.test/2.png"><img src="about:blank"><img src="/3.png"><img src="ftp://a.test/4">' +
    '<img src="javascript:x"><img src="cid:logo"><img src="data:image/png;base64,AA"><img src="">';
  const checked = (out) => {
    expect(out).not.toMatch(/@(?:\\69|i)mport/i);
    expect(out).toContain('p{color:red}');
    const sources = [...new DOMParser().parseFromString(out, 'text/html').querySelectorAll('img')].map((img) => img.getAttribute('src'));
    // about: and javascript: fail the sanitiser's own URI check, which
    // drops the attribute.
    expect(sources).toEqual(['', '', null, '', '', null, 'cid:logo', 'data:image/png;base64,AA', '']);
  };
  test.each(['blocked', 'proxy'])('in %s mode', (mode) => {
    checked(prepareBodyHtml(`<p>first</p>${hostile}`, mode));
    checked(prepareBodyHtml(`<p>first</p>${hostile}`, mode, 10));
    checked(prepareBodyHtml(`<p>first</p>${hostile}<frameset>`, mode));
  });
});

// The parsed form of an HTML text with every element's attributes in name
// order, to compare results that differ only in attribute order.
function normalised(html) {
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  for (const element of body.querySelectorAll('*')) {
    const attributes = [...element.attributes].map((a) => [a.name, a.value]).sort();
    for (const [name] of attributes) element.removeAttribute(name);
    for (const [name, value] of attributes) element.setAttribute(name, value);
  }
  return body.innerHTML;
}

describe('the parsed body is rewritten as the text would be', () => {
  const bodies = [
    '<img alt="x" src="https://a.test/1.png" width="3"><img src="//cdn.test/2.png"><img src="cid:3"><img src="">',
    '<img src=https://a.test/unquoted.png data-remote-src="https://evil.test/">',
    '<div style="background:url(\'https://a.test/b\') no-repeat red;width:expression(x)">a</div><p style="">b</p>',
    '<table background="https://a.test/bg"><tr><td style="background-image:url(cid:x)">c</td></tr></table>',
    '<p title="a > b &amp; &quot;c&quot;" style="color:red">d</p><style>p{background:url(https://a.test/s)}</style>',
    '<img src="https://a.test/?a=1&amp;b=&quot;2&quot;">',
  ];
  test.each(bodies.flatMap((html) => [[html, 'blocked'], [html, 'proxy']]))('%j in %s mode', (html, mode) => {
    const body = new DOMParser().parseFromString(html, 'text/html').body;
    const asText = rewriteRemoteContent(stripRemoteSrcAttributes(body.innerHTML), mode);
    rewriteParsedBody(body, mode);
    expect(normalised(body.innerHTML)).toBe(normalised(asText));
  });

  test('a body the parser makes nothing of goes through as text', () => {
    expect(prepareBodyHtml('   ', 'blocked')).toBe('   ');
  });
});

// A long body given out part by part as it is parsed: the parts' texts
// joined are the body prepared at once, the first part comes small, and
// an open part is an empty container the next parts go into. Bodies whose
// parse depends on what the parser has not seen yet: a table whose stray
// content the parser moves before it, a bold run a paragraph leaves open,
// containers inside containers, and hostile markup.
describe('a long body given out in parts while it is parsed', () => {
  const many = (n, piece) => Array.from({ length: n }, (_, i) => piece(i)).join('');
  const WORDS = 'lorem ipsum dolor sit amet '.repeat(4);
  const bodies = [
    ['a newsletter in a center', `<center>${many(1200, (i) => `<table><tr><td style="background:url('https://a.test/${i}')"><img src="https://a.test/${i}.png"><h2>H${i}</h2><p>text ${i}</p></td></tr></table>`)}</center><p>end</p>`],
    ['stray table content and open bold runs', many(700, (i) => `<table><tr><td>c${i}</td></tr>stray ${i}<b>b${i} ${WORDS}</table></b><p>a<b>x${i}</p>still ${WORDS}</b>`)],
    ['containers in containers', `<div>${many(20, (i) => `<blockquote>${many(30, (j) => `<p>${i}.${j} ${WORDS}</p>`)}</blockquote>`)}</div>${many(600, () => `<i>${WORDS}</i>`)}`],
    ['hostile markup', many(1200, (i) => `<p onclick="x()">p${i}<script>y()</script><a href="javascript:z()">j</a><img src=x onerror=w()><iframe src="https://a.test/"></iframe></p>`)],
  ];
  const cases = bodies.flatMap(([name, html]) => ['blocked', 'proxy'].map((mode) => ({ name, html, mode })));
  test.each(cases)('$name in $mode mode', async ({ html, mode }) => {
    expect(html.length).toBeGreaterThan(2 * PARSE_CHUNK);
    const parts = [];
    const body = await prepareBodyHtmlInSlices(html, mode, () => false, undefined, (part) => parts.push(part));
    expect(body).toBe(prepareBodyHtml(html, mode));
    expect(parts.map((part) => part.text).join('')).toBe(body);
    const first = parts.find((part) => part.kind === 'nodes');
    expect(new DOMParser().parseFromString(first.html, 'text/html').body.querySelectorAll('*').length).toBeLessThanOrEqual(FIRST_PIECE + 20);
    for (const part of parts) {
      expect(['nodes', 'open', 'close']).toContain(part.kind);
      if (part.kind === 'open') expect(part.html).toMatch(/^<(div|center|blockquote)[^>]*><\/\1>$/);
      if (part.kind !== 'close') for (const bad of ['<script', 'onclick', 'onerror', 'javascript:', '<iframe']) expect(part.html).not.toContain(bad);
    }
    expect(parts.filter((part) => part.kind === 'open').length).toBe(parts.filter((part) => part.kind === 'close').length);
  }, 120000);

  test('a body the parser makes nothing of comes as one part, cleaned as text', async () => {
    const html = `<frameset><frame src="https://a.test/"></frameset>${' '.repeat(3 * PARSE_CHUNK)}`;
    const parts = [];
    const body = await prepareBodyHtmlInSlices(html, 'blocked', () => false, undefined, (part) => parts.push(part));
    expect(body).toBe(prepareBodyHtml(html, 'blocked'));
    expect(parts).toEqual([{ kind: 'nodes', html: body, text: body }]);
  });
});

describe('prepared bodies kept for the next opening', () => {
  test('by body and mode, the least recently used dropped first', () => {
    forgetPreparations();
    const third = 'x'.repeat(KEPT_CHARACTERS / 3);
    keepPreparation(`a${third}`, 'blocked', 'A');
    keepPreparation(`a${third}`, 'proxy', 'P');
    expect([keptPreparation(`a${third}`, 'blocked'), keptPreparation(`a${third}`, 'proxy')]).toEqual(['A', 'P']);
    // Used last: the blocked one; the next body drops the proxy one.
    keptPreparation(`a${third}`, 'blocked');
    keepPreparation(`b${third}`, 'blocked', 'B');
    expect(keptPreparation(`a${third}`, 'proxy')).toBeNull();
    expect(keptPreparation(`a${third}`, 'blocked')).toBe('A');
    expect(keptPreparation(`b${third}`, 'blocked')).toBe('B');
    // One larger than all that is kept is not kept, and drops nothing.
    keepPreparation(`c${third}${third}${third}`, 'blocked', 'C');
    expect(keptPreparation(`c${third}${third}${third}`, 'blocked')).toBeNull();
    expect(keptPreparation(`b${third}`, 'blocked')).toBe('B');
    forgetPreparations();
    expect(keptPreparation(`b${third}`, 'blocked')).toBeNull();
  });
});
