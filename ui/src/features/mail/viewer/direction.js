// The text direction a message's HTML gives its whole document: the dir of
// its body start tag, else of its html start tag. Preparing the body keeps
// only what lies inside the body, so the frame's root carries this value
// instead. A text scan, not a parse: it stops at the first body tag and
// costs one search through a long body that has none.

// The directions an element may ask for.
export const TEXT_DIRECTIONS = Object.freeze(['ltr', 'rtl', 'auto']);

const startTag = (name) => new RegExp(`<${name}(?=[\\s/>])((?:[^>"']|"[^"]*"|'[^']*')*)>`, 'i');
const BODY_TAG = startTag('body');
const HTML_TAG = startTag('html');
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
  const body = BODY_TAG.exec(text);
  const fromBody = body ? directionAttribute(body[1]) : null;
  if (fromBody) return fromBody;
  const root = HTML_TAG.exec(body ? text.slice(0, body.index) : text);
  return root ? directionAttribute(root[1]) : null;
}
