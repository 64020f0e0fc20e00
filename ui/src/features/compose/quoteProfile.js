// The strict profile under which a received HTML body is quoted in a reply
// or forward. The quote goes into the live compose editor (not a sandboxed
// frame), so it may load nothing and run nothing: the page's one DOMPurify
// instance keeps the body viewer's tags and attributes minus style sheets,
// forms, media and embedded content, and drops scripts and handlers; an image
// stays only with a data: or cid: source (a remote one gives way to its alt
// text); url(...) and expression(...) leave every style, and so does all
// that would place content outside the quote (which clips what overflows
// it); a link keeps its href only for http, https and mailto. A dir the
// message gave an element stays (ltr, rtl or auto).
import { purifier, VIEWER_PURIFY_CONFIG } from '../../shared/purify.js';

const FORBID_TAGS = [
  'style', 'link', 'meta', 'base',
  'form', 'input', 'button', 'select', 'option', 'optgroup', 'textarea', 'fieldset', 'legend', 'datalist',
  'output', 'label', 'keygen',
  'audio', 'video', 'source', 'track', 'picture', 'canvas', 'map', 'area',
  'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'portal', 'template', 'slot', 'dialog',
  'svg', 'math',
];

// Attributes that load something or send something on their own.
const FORBID_ATTR = [
  'srcset', 'background', 'poster', 'ping', 'action', 'formaction', 'lowsrc', 'dynsrc', 'longdesc',
  'xlink:href', 'usemap', 'manifest', 'codebase', 'data', 'cite', 'srcdoc',
];

const DOCUMENT_TAGS = ['html', 'head', 'body'];

const CONFIG = {
  ALLOWED_TAGS: VIEWER_PURIFY_CONFIG.ALLOWED_TAGS.filter((tag) => !FORBID_TAGS.includes(tag) && !DOCUMENT_TAGS.includes(tag)),
  ALLOWED_ATTR: [
    ...VIEWER_PURIFY_CONFIG.ALLOWED_ATTR.filter((name) => !FORBID_ATTR.includes(name) && !name.startsWith('data-')),
    'dir',
  ],
  FORBID_TAGS,
  FORBID_ATTR,
  ALLOW_DATA_ATTR: false,
  RETURN_DOM_FRAGMENT: true,
};

const LINK_SCHEME = /^(?:https?:|mailto:)/i;
const IMAGE_SOURCE = /^(?:data:image\/|cid:)/i;
// What URL parsers skip at the start of an attribute value.
const LEADING_SPACE = /^[\u0000-\u0020]+/;

// A style declaration's text as CSS reads it: escapes decoded, comments
// and white space gone, lower case.
function cssText(text) {
  return text
    .replace(/\\([0-9a-fA-F]{1,6})\s?/g, (_, hex) => String.fromCodePoint(Number.parseInt(hex, 16) || 0xfffd))
    .replace(/\\(.)/g, '$1')
    .replace(/\/\*[\s\S]*?(?:\*\/|$)/g, '')
    .replace(/\s+/g, '')
    .toLowerCase();
}

const LOADING_CSS = /url\(|expression\(|image\(|image-set\(|element\(|@import|binding:|behavior:/;

// Declarations that would place quoted content outside the quote block:
// positioning other than static or relative, the stacking order, the
// offsets, the transforms, and any length in viewport units.
const KEPT_POSITIONS = new Set(['static', 'relative']);
const PLACING_PROPERTIES = new Set(['z-index', 'top', 'left', 'right', 'bottom', 'transform', 'translate', 'rotate', 'scale']);
const VENDOR_PREFIX = /^-(?:webkit|moz|ms|o)-/;
const VIEWPORT_LENGTH = /[\d.][sld]?v(?:w|h|i|b|min|max)(?![a-z])/;

function placesOutside(declaration) {
  const colon = declaration.indexOf(':');
  if (colon === -1) return false;
  const property = declaration.slice(0, colon).replace(VENDOR_PREFIX, '');
  const value = declaration.slice(colon + 1);
  if (property === 'position') return !KEPT_POSITIONS.has(value.replace(/!important$/, ''));
  return PLACING_PROPERTIES.has(property) || property.startsWith('inset') || VIEWPORT_LENGTH.test(value);
}

// The style without the declarations that would load or run something, or
// place the quoted content outside the quote.
export function safeStyle(style) {
  return style
    .split(';')
    .filter((declaration) => {
      const css = cssText(declaration);
      return !LOADING_CSS.test(css) && !placesOutside(css);
    })
    .join(';');
}

const DIRECTIONS = new Set(['ltr', 'rtl', 'auto']);

function keepDirection(element) {
  if (!element.hasAttribute('dir')) return;
  const dir = element.getAttribute('dir').trim().toLowerCase();
  if (DIRECTIONS.has(dir)) element.setAttribute('dir', dir);
  else element.removeAttribute('dir');
}

// The elements that hold lines of their own.
const BLOCKS = 'p, div, li, td, th, h1, h2, h3, h4, h5, h6, blockquote, pre, center, ul, ol';

// `html` (quoted HTML, already sanitised) with every block that has no
// direction of its own given dir="auto": each takes the direction of its
// own text, so right-to-left lines of the original stay right to left in
// the reply.
export function withLineDirections(html) {
  if (!html) return html;
  const holder = document.createElement('template');
  holder.innerHTML = html;
  for (const element of holder.content.querySelectorAll(BLOCKS)) {
    if (!element.hasAttribute('dir')) element.setAttribute('dir', 'auto');
  }
  return holder.innerHTML;
}

function clean(root) {
  const elements = [...root.querySelectorAll('*')];
  for (const element of elements) {
    const tag = element.localName;
    keepDirection(element);
    if (element.hasAttribute('href')) {
      const href = element.getAttribute('href').replace(LEADING_SPACE, '');
      if (!LINK_SCHEME.test(href)) element.removeAttribute('href');
    }
    if (element.hasAttribute('src')) {
      const src = element.getAttribute('src').replace(LEADING_SPACE, '');
      if (tag !== 'img' || !IMAGE_SOURCE.test(src)) element.removeAttribute('src');
    }
    if (element.hasAttribute('style')) {
      const style = safeStyle(element.getAttribute('style'));
      if (style.trim() === '') element.removeAttribute('style');
      else element.setAttribute('style', style);
    }
    if (tag === 'img' && !element.hasAttribute('src')) {
      const alt = element.getAttribute('alt') ?? '';
      element.replaceWith(element.ownerDocument.createTextNode(alt));
    }
  }
}

// Sanitised HTML text of `html` under the quote profile; "" when DOMPurify
// makes nothing of it (it answers null for a body it takes for a frameset,
// such as one starting "<div><frameset>") or fails on it.
export function quoteProfileSanitize(html) {
  let fragment;
  try {
    fragment = purifier.sanitize(String(html ?? ''), CONFIG);
  } catch {
    return '';
  }
  if (!fragment || typeof fragment.querySelectorAll !== 'function') return '';
  clean(fragment);
  const holder = fragment.ownerDocument.createElement('div');
  holder.appendChild(fragment);
  return holder.innerHTML;
}
