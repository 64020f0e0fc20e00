// Preparing a message's HTML for the frame: detection of remote content,
// the rewrite that blocks (or hands to the image fetcher) remote images and
// remote style references, and the sanitising. Pure text steps; only the
// body's preparation parses (DOMParser) and sanitises (DOMPurify).
import { nestingCapped } from './nesting.js';
import { sanitizeForViewer } from './purify.js';

export const BLOCKED = 'blocked';
export const PROXY = 'proxy';

export function isRemoteUrl(value) {
  const v = String(value ?? '').trim().toLowerCase();
  return v.startsWith('http://') || v.startsWith('https://') || v.startsWith('//');
}

export function toAbsoluteRemoteUrl(value) {
  const v = String(value ?? '').trim();
  return v.startsWith('//') ? `https:${v}` : v;
}

// CSS url(...) references: the inner text optionally in a matching pair of
// quotes, the shortest match.
const CSS_URL = /url\(\s*(['"]?)([\s\S]*?)\1\s*\)/gi;
const CSS_EXPRESSION = /expression\s*\([^)]*\)/gi;

export function sanitizeInlineStyle(value, blocking) {
  if (!value) return '';
  const replaced = String(value).replace(CSS_URL, (_whole, _quote, inner) => {
    const v = inner.trim();
    if (!v) return 'none';
    if (!blocking) return `url("${v}")`;
    if (isRemoteUrl(v)) return 'none';
    const lower = v.toLowerCase();
    if (lower.startsWith('cid:') || lower.startsWith('data:')) return `url("${v}")`;
    return 'none';
  });
  return replaced.replace(CSS_EXPRESSION, '').trim();
}

// One start tag, its quoted values taken whole (so a ">" inside one does
// not end it); then one attribute of it with its value.
const TAG = /<([a-zA-Z][^\s/>]*)((?:[^>"']|"[^"]*"|'[^']*')*)>/g;
const ATTRIBUTE = /([^\s"'=<>/]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|[^\s"'=<>`]+))?/g;

const NAMED = { amp: '&', quot: '"', apos: "'", lt: '<', gt: '>', nbsp: '\u00a0' };
const ENTITY = /&(?:#(\d{1,7})|#x([0-9a-f]{1,6})|(amp|quot|apos|lt|gt|nbsp));/gi;

// Attribute values as written in HTML to their text (the references a
// serialiser writes, and numeric ones).
export function decodeAttributeValue(text) {
  if (!text.includes('&')) return text;
  return text.replace(ENTITY, (whole, decimal, hex, name) => {
    if (name) return NAMED[name.toLowerCase()];
    const code = decimal ? Number(decimal) : parseInt(hex, 16);
    return code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) ? String.fromCodePoint(code) : whole;
  });
}

// The text of a value for a double-quoted attribute.
export const escapeAttributeValue = (text) => String(text).replace(/&/g, '&amp;').replace(/"/g, '&quot;');

// Calls `visit(tagName, name, value, whole)` for every attribute of every
// start tag; `value` is the decoded text of a quoted value, null for an
// unquoted or missing one. What visit returns replaces the attribute
// (undefined keeps it).
function mapAttributes(html, visit) {
  return html.replace(TAG, (tag, tagName, attributes) => {
    if (!attributes) return tag;
    let changed = false;
    const rewritten = attributes.replace(ATTRIBUTE, (whole, name, double, single) => {
      const raw = double ?? single;
      const replacement = visit(tagName.toLowerCase(), name.toLowerCase(), raw === undefined ? null : decodeAttributeValue(raw), whole);
      if (replacement === undefined) return whole;
      changed = true;
      return replacement;
    });
    return changed ? `<${tagName}${rewritten}>` : tag;
  });
}

function styleHasRemoteUrl(style) {
  for (const match of style.matchAll(CSS_URL)) {
    if (isRemoteUrl(match[2])) return true;
  }
  return false;
}

// Whether the message as received refers to remote content: an img source,
// a background attribute or a url() in a style attribute (quoted, non-empty
// values only).
export function detectRemoteContent(html) {
  let found = false;
  const text = String(html ?? '');
  for (const tag of text.matchAll(TAG)) {
    if (found) break;
    const tagName = tag[1].toLowerCase();
    for (const attribute of (tag[2] ?? '').matchAll(ATTRIBUTE)) {
      const raw = attribute[2] ?? attribute[3];
      if (!raw) continue;
      const name = attribute[1].toLowerCase();
      const value = decodeAttributeValue(raw);
      if (
        ((tagName === 'img' && name === 'src') || name === 'background') ? isRemoteUrl(value)
          : name === 'style' && styleHasRemoteUrl(value)
      ) {
        found = true;
        break;
      }
    }
  }
  return found;
}

// Drops every data-remote-src the message itself carries: only the
// viewer's own rewrite puts one there.
export function stripRemoteSrcAttributes(html) {
  return mapAttributes(html, (_tag, name) => (name === 'data-remote-src' ? '' : undefined));
}

// Blocked mode: remote img sources emptied, style attributes cleaned with
// blocking. Proxy mode: remote img sources moved to data-remote-src (made
// absolute) for the frame to ask for, style attributes cleaned without
// blocking.
export function rewriteRemoteContent(html, mode) {
  const blocking = mode !== PROXY;
  return mapAttributes(html, (tag, name, value) => {
    if (value === null) return undefined;
    if (tag === 'img' && name === 'src') {
      const absolute = toAbsoluteRemoteUrl(value);
      if (!isRemoteUrl(absolute)) return undefined;
      return blocking ? 'src=""' : `src="" data-remote-src="${escapeAttributeValue(absolute)}"`;
    }
    if (name === 'style') {
      const cleaned = sanitizeInlineStyle(value, blocking);
      return cleaned ? `style="${escapeAttributeValue(cleaned)}"` : '';
    }
    return undefined;
  });
}

// The rewrite of rewriteRemoteContent done on one parsed element (after
// its own data-remote-src attribute is dropped): the same result for every
// parsed document, where all values are quoted, without serialising and
// parsing the body once more.
function rewriteElement(element, blocking) {
  element.removeAttribute('data-remote-src');
  if (element.localName === 'img' && element.hasAttribute('src')) {
    const absolute = toAbsoluteRemoteUrl(element.getAttribute('src'));
    if (isRemoteUrl(absolute)) {
      element.setAttribute('src', '');
      if (!blocking) element.setAttribute('data-remote-src', absolute);
    }
  }
  if (element.hasAttribute('style')) {
    const cleaned = sanitizeInlineStyle(element.getAttribute('style'), blocking);
    if (cleaned) element.setAttribute('style', cleaned);
    else element.removeAttribute('style');
  }
}

const REWRITTEN = '[data-remote-src], img[src], [style]';

// The rewrite of every element under `root` (not `root` itself).
export function rewriteParsedBody(root, mode) {
  const blocking = mode !== PROXY;
  for (const element of root.querySelectorAll(REWRITTEN)) rewriteElement(element, blocking);
}

// Whether the body's HTML would be blank once trimmed (only text of white
// space; a no-break space is written as &nbsp;), without serialising it.
function blankBody(body) {
  for (const node of body.childNodes) {
    if (node.nodeType !== 3 || node.data.replace(/\u00a0/g, '&').trim()) return false;
  }
  return true;
}

// How many elements DOMPurify is given at once, and how long the
// preparation runs before it lets the page go on.
export const ELEMENTS_PER_PIECE = 4000;
export const SLICE_MS = 40;

// Elements whose children parse as they would at the top of the body: a
// large one is cleaned as its own start and end tag around its children,
// piece by piece, rather than as one piece.
const CONTAINERS = new Set(['div', 'center', 'blockquote']);
// How many containers deep the pieces are looked for.
const CONTAINER_LEVELS = 8;

// The body rewritten, then its nodes in pieces of about `piece` elements,
// each written out and sanitised as HTML text; the sanitised pieces joined
// are the sanitised body (the body's HTML is the pieces' HTML one after
// another, and each piece starts and ends between two nodes of the body or
// of a container). Yields whenever SLICE_MS have passed.
function* sanitisedPieces(body, mode, piece) {
  let sliceStart = performance.now();
  function* letPageGoOn() {
    if (performance.now() - sliceStart < SLICE_MS) return;
    yield;
    sliceStart = performance.now();
  }
  const blocking = mode !== PROXY;
  const rewritten = body.querySelectorAll(REWRITTEN);
  for (let i = 0; i < rewritten.length; i += 1) {
    rewriteElement(rewritten[i], blocking);
    if (i % 512 === 511) yield* letPageGoOn();
  }
  const out = [];
  // The nodes of a piece are moved into a holder and written out at once.
  const holder = body.ownerDocument.createElement('div');
  let pending = [];
  let weight = 0;
  function* flush() {
    if (pending.length > 0) {
      holder.replaceChildren(...pending);
      out.push(sanitizeForViewer(holder.innerHTML));
      holder.replaceChildren();
    }
    pending = [];
    weight = 0;
    yield* letPageGoOn();
  }
  function* add(parent, level) {
    // The children as they are now (the loop moves them away).
    const nodes = [];
    for (let child = parent.firstChild; child; child = child.nextSibling) nodes.push(child);
    for (const node of nodes) {
      const size = node.firstElementChild ? 1 + node.getElementsByTagName('*').length : node.nodeType === 1 ? 1 : 0;
      if (size > piece && level < CONTAINER_LEVELS && CONTAINERS.has(node.localName)) {
        const close = `</${node.localName}>`;
        const shell = sanitizeForViewer(node.cloneNode(false).outerHTML);
        if (shell.startsWith(`<${node.localName}`) && shell.endsWith(close)) {
          yield* flush();
          out.push(shell.slice(0, -close.length));
          yield* add(node, level + 1);
          yield* flush();
          out.push(close);
          continue;
        }
      }
      pending.push(node);
      weight += size;
      if (weight >= piece) yield* flush();
    }
  }
  yield* add(body, 0);
  yield* flush();
  return out.join('');
}

// The steps of preparing a body for the frame: nesting capped, parsed (the
// body's content only), the message's own data-remote-src removed,
// rewritten by mode and sanitised, yielding between pieces. A body the
// parser makes nothing of (or a failing parse, or a frameset for a body)
// goes through the same steps as text. Should the text steps fail as well,
// the message shows no body rather than stopping the page. `piece`: the
// elements per piece.
export function* bodyPreparation(html, mode, piece = ELEMENTS_PER_PIECE) {
  if (!html) return '';
  const text = yield* nestingCapped(String(html));
  yield;
  let body = null;
  try {
    body = new DOMParser().parseFromString(text, 'text/html').body;
  } catch {
    body = null;
  }
  if (body && body.localName === 'body' && !blankBody(body)) {
    yield;
    try {
      return yield* sanitisedPieces(body, mode, piece);
    } catch {
      // Cleaned as text below.
    }
  }
  try {
    return sanitizeForViewer(rewriteRemoteContent(stripRemoteSrcAttributes(text), mode));
  } catch {
    return '';
  }
}

// The body HTML for the frame, prepared at once.
export function prepareBodyHtml(html, mode, piece = ELEMENTS_PER_PIECE) {
  const steps = bodyPreparation(html, mode, piece);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

// A task of its own after the page's pending work (a message port's
// message, which no timer clamping delays).
export function yieldToPage() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// The same in slices, the page running between them; resolves with null
// once `cancelled()` holds.
export async function prepareBodyHtmlInSlices(html, mode, cancelled = () => false, piece = ELEMENTS_PER_PIECE) {
  const steps = bodyPreparation(html, mode, piece);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
    await yieldToPage();
    if (cancelled()) {
      steps.return();
      return null;
    }
  }
}
