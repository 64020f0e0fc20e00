// Preparing a message's HTML for the frame: detection of remote content,
// the rewrite that blocks (or hands to the image fetcher) remote images and
// remote style references, and the sanitising. Pure text steps; only
// prepareBodyHtml parses (DOMParser) and sanitises (DOMPurify).
import { sanitizeForViewer, sanitizeParsedForViewer } from './purify.js';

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

// The rewrite of rewriteRemoteContent done on a parsed body (after its
// own data-remote-src attributes are dropped): the same result for every
// parsed document, where all values are quoted, without serialising and
// parsing the body once more.
export function rewriteParsedBody(body, mode) {
  const blocking = mode !== PROXY;
  for (const element of body.querySelectorAll('[data-remote-src]')) element.removeAttribute('data-remote-src');
  for (const img of body.querySelectorAll('img[src]')) {
    const absolute = toAbsoluteRemoteUrl(img.getAttribute('src'));
    if (!isRemoteUrl(absolute)) continue;
    img.setAttribute('src', '');
    if (!blocking) img.setAttribute('data-remote-src', absolute);
  }
  for (const element of body.querySelectorAll('[style]')) {
    const cleaned = sanitizeInlineStyle(element.getAttribute('style'), blocking);
    if (cleaned) element.setAttribute('style', cleaned);
    else element.removeAttribute('style');
  }
}

// Whether the body's HTML would be blank once trimmed (only text of white
// space; a no-break space is written as &nbsp;), without serialising it.
function blankBody(body) {
  for (const node of body.childNodes) {
    if (node.nodeType !== 3 || node.data.replace(/\u00a0/g, '&').trim()) return false;
  }
  return true;
}

// The body HTML for the frame: parsed (the body's content only), the
// message's own data-remote-src removed, rewritten by mode and sanitised.
// A body the parser makes nothing of (or a failing parse) goes through the
// same steps as text, and so does one the sanitiser refuses to clean where
// it stands (a frameset for a body, some text-only bodies). Should the text
// steps fail as well, the message shows no body rather than stopping the
// page.
export function prepareBodyHtml(html, mode) {
  if (!html) return '';
  const text = String(html);
  let body = null;
  try {
    body = new DOMParser().parseFromString(text, 'text/html').body;
  } catch {
    body = null;
  }
  if (body && !blankBody(body)) {
    try {
      rewriteParsedBody(body, mode);
      return sanitizeParsedForViewer(body);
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
