// The text direction a message's HTML gives its whole document: the dir of
// its body start tag, else of its html start tag. Preparing the body keeps
// only what lies inside the body, so the frame's root carries this value
// instead. A text scan, not a parse: it stops at the first body tag and
// costs one search through a long body that has none.

import { tagReader } from './tagEnds.js';

// The directions an element may ask for.
export const TEXT_DIRECTIONS = Object.freeze(['ltr', 'rtl', 'auto']);

// The first start tag called `name` (any letter case) in `text`, read as
// the pattern <name(?=[\s/>])((?:[^>"']|"[^"]*"|'[^']*')*)> reads it, in
// a few passes over the text (tagEnds.js) rather than one scan to its end
// for each "<name" that does not end: { index, attributes }, or null.
function firstStartTag(text, name, ends) {
  const starts = new RegExp(`<${name}(?=[\\s/>])`, 'gi');
  for (let match = starts.exec(text); match !== null; match = starts.exec(text)) {
    const from = match.index + name.length + 1;
    ends.reader ??= tagReader(text);
    const close = ends.reader.tagEnd[from];
    if (close !== -1) return { index: match.index, attributes: text.slice(from, close) };
  }
  return null;
}
const ATTRIBUTE = /([^\s"'=<>/]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?/g;

// One of ltr, rtl and auto, or null for any other value.
export function textDirection(value) {
  const direction = String(value ?? '').trim().toLowerCase();
  return TEXT_DIRECTIONS.includes(direction) ? direction : null;
}

// The first dir attribute among a start tag's attributes, as the parser
// keeps the first of repeated attributes.
function directionAttribute(attributes) {
  for (const [, name, double, single, bare] of attributes.matchAll(ATTRIBUTE)) {
    if (name.toLowerCase() === 'dir') return textDirection(double ?? single ?? bare);
  }
  return null;
}

export function documentDirection(html) {
  const text = String(html ?? '');
  const ends = { reader: null };
  const body = firstStartTag(text, 'body', ends);
  const fromBody = body ? directionAttribute(body.attributes) : null;
  if (fromBody) return fromBody;
  const before = body ? text.slice(0, body.index) : text;
  const root = firstStartTag(before, 'html', before === text ? ends : { reader: null });
  return root ? directionAttribute(root.attributes) : null;
}
