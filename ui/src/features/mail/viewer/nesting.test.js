import { describe, expect, test } from 'vitest';
import { capNesting, MAX_KEPT_DEPTH } from './nesting.js';

const parsed = (html) => new DOMParser().parseFromString(html, 'text/html').body;

function depthOf(body) {
  let deepest = 0;
  const walk = (node, depth) => {
    deepest = Math.max(deepest, depth);
    for (const child of node.children) walk(child, depth + 1);
  };
  walk(body, 0);
  return deepest;
}

describe('capNesting', () => {
  test('20,000 nested divs keep the allowed depth, their text and what follows them', () => {
    const html = `<section>${'<div>'.repeat(20000)}deep${'</div>'.repeat(20000)}</section><p>after</p>`;
    const body = parsed(capNesting(html));
    expect(depthOf(body)).toBe(MAX_KEPT_DEPTH);
    expect(body.textContent).toBe('deepafter');
    expect([...body.children].map((child) => child.localName)).toEqual(['section', 'p']);
  });

  test('a body within the depth comes back as the same text', () => {
    const html = `<table><tr><td>${'<b>'.repeat(100)}x</td></tr></table>`;
    expect(capNesting(html)).toBe(html);
  });

  // Elements a tag closes by itself, and tags that are not what they seem,
  // open nothing that stays open: a thousand of each keep every tag.
  test.each([
    ['unclosed paragraphs', '<p>para'],
    ['unclosed list items', '<li>item'],
    ['unclosed rows and cells', '<tr><td>cell<td>cell'],
    ['unclosed definitions', '<dt>term<dd>text'],
    ['links inside links', '<a href="x">link'],
    ['headings', '<h2>title<h3>sub'],
    ['void elements', '<br><img src="x"><hr><input>'],
    ['tags in a comment', '<!-- <div><div> -->'],
    ['tags in a style sheet', '<style>div > <div></style>'],
    ['tags in a title', '<title><div></title>'],
    ['a ">" inside a quoted value', '<span title="a>b"><div>x</div></span>'],
    ['end tags closing several', '<div><span><b>x</div>'],
  ])('%s', (_name, unit) => {
    const html = `<ul><dl><table>${unit.repeat(1000)}</table></dl></ul>`;
    expect(capNesting(html)).toBe(html);
  });

  test('end tags of dropped elements go with them; a lower limit flattens more', () => {
    expect(capNesting('<i><b><u>x</u></b></i>y', 1)).toBe('<i>x</i>y');
    expect(capNesting('<div><div><div>x</div>y</div>z</div>w', 2)).toBe('<div><div>xy</div>z</div>w');
  });
});
