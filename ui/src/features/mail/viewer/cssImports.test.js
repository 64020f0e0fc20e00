import { describe, expect, it } from 'vitest';
import { withoutCssImports } from './cssImports.js';

describe('withoutCssImports', () => {
  // [case, style sheet text, what is left]
  it.each([
    ['a plain rule', '@import url(http://x/a.css); p{color:red}', '  p{color:red}'],
    ['after other rules, without case', 'p{color:red}\n@IMPORT "data:text/css,p{}";\nb{}', 'p{color:red}\n \nb{}'],
    ['a hex escape', '@\\69mport url(x);p{}', ' p{}'],
    ['a six-digit escape and its space', '@\\000069 mport url(x);', ' '],
    ['an escape of an upper-case letter', '@\\49 MPORT url(x);', ' '],
    ['an escaped letter that is no hex digit', '@im\\port url(x);', ' '],
    ['inside a block', '@media all{@import url(x);p{}}', '@media all{ p{}}'],
    ['cut off by the end of its block', '@media all{@import url(x)}p{}', '@media all{ }p{}'],
    ['unended, to the end of the sheet', 'p{}@import url(x', 'p{} '],
    ['a ";" inside a string or url() of the rule', '@import "a;b" url(c;d); p{}', '  p{}'],
    ['with a block of its own', '@import url(x) {p{}} b{}', '  b{}'],
    ['two in a row', '@import url(a);@import url(b);', '  '],
    ['where removing would join "<" and "/style>"', '<@import x;/style>', '< /style>'],
  ])('removes %s', (_case, css, left) => {
    expect(withoutCssImports(css)).toBe(left);
  });

  it.each([
    ['other at-rules', '@media print{p{}} @font-face{src:url(x)} @importer{}'],
    ['an import inside a string', 'p::after{content:"@import url(x);"}'],
    ['an import inside a comment', '/* @import url(x); */p{}'],
    ['an escaped "@", which starts no at-rule', '\\40 import url(x);p{}'],
    ['a comment splitting the name', '@im/**/port url(x);'],
    ['no "@" at all', 'p{color:red}'],
  ])('keeps %s', (_case, css) => {
    expect(withoutCssImports(css)).toBe(css);
  });
});
