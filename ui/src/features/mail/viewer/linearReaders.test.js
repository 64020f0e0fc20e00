// The viewer's linear readers of message text read exactly what the patterns
// they replace read: every text of up to six characters over an alphabet of
// the characters those patterns turn on, and a few longer shapes. (Their
// times on hostile input are measured by bench/readers-bench.mjs.)
import { describe, expect, test } from 'vitest';
import { cssUrls, sanitizeInlineStyle, startTags } from './prepare.js';
import { documentDirection } from './direction.js';

const CSS_URL = /url\(\s*(['"]?)([\s\S]*?)\1\s*\)/gi;
const CSS_EXPRESSION = /expression\s*\([^)]*\)/gi;
const TAG = /<([a-zA-Z][^\s/>]*)((?:[^>"']|"[^"]*"|'[^']*')*)>/g;
const bodyTag = /<body(?=[\s/>])((?:[^>"']|"[^"]*"|'[^']*')*)>/i;

function* texts(alphabet, longest) {
  const words = [''];
  for (let length = 0; length < longest; length += 1) {
    const next = [];
    for (const word of words.splice(0)) for (const c of alphabet) next.push(word + c);
    yield* next;
    words.push(...next);
  }
}

const patternUrls = (text) => [...text.matchAll(CSS_URL)].map((m) => ({ start: m.index, end: m.index + m[0].length, inner: m[2] }));
const patternTags = (text) => [...text.matchAll(TAG)].map((m) => [m.index, m[1], m[2]]);

describe('linear readers read as the patterns they replace', () => {
  const shapes = ['url("a) url(b)', 'url( " x " ) url(\'y\'', 'URL(  "q"  )x', 'url("a"b") url(c)', 'url(url(")'];

  test('CSS url() references', () => {
    for (const tail of texts(['u', '(', ')', '"', "'", ' ', 'x'], 5)) {
      for (const text of [`url(${tail}`, `url(${tail}url(${tail}`]) {
        expect([...cssUrls(text)], text).toEqual(patternUrls(text));
      }
    }
    for (const text of shapes) expect([...cssUrls(text)], text).toEqual(patternUrls(text));
  });

  test('cleaned styles', () => {
    const old = (value, blocking) =>
      String(value)
        .replace(CSS_URL, (_w, _q, inner) => {
          const v = inner.trim();
          if (!v) return 'none';
          if (!blocking) return `url("${v}")`;
          return /^(cid:|data:)/i.test(v) ? `url("${v}")` : 'none';
        })
        .replace(CSS_EXPRESSION, '')
        .trim();
    const cases = [...shapes, 'expression(a) x expression (b', 'expression(expression(x)', 'color: red', 'url(cid:a) url(data:x)'];
    for (const tail of texts(['e', '(', ')', ' ', 'x'], 4)) cases.push(`expression${tail}`, `a expression(${tail}`);
    for (const text of cases) {
      for (const blocking of [true, false]) expect(sanitizeInlineStyle(text, blocking), text).toEqual(old(text, blocking));
    }
  });

  test('start tags', () => {
    const read = (text) => [...startTags(text)].map((t) => [t.index, t.name, t.attributes]);
    for (const text of texts(['<', 'a', '"', "'", '>', ' ', '/'], 6)) expect(read(text), text).toEqual(patternTags(text));
    for (const text of ['<a"b c="d>', '<img"x src="http://a">', '<a b="x>', "<a '<a '<a '>", '<p style="a>b">']) {
      expect(read(text), text).toEqual(patternTags(text));
    }
  });

  test('the body tag read for the direction', () => {
    for (const tail of texts(['"', "'", '>', ' ', 'd'], 5)) {
      const text = `<body ${tail}<body dir="rtl">`;
      const old = bodyTag.exec(text);
      const expected = old && /dir="rtl"/.test(old[1]) ? 'rtl' : null;
      expect(documentDirection(text), text).toEqual(expected);
    }
  });
});
