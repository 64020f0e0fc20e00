// The page's DOMPurify instance for the quoting of replies, the body
// viewer's own instance with its two hooks, and the body viewer's
// configuration. A configuration is passed with each call (never set on an
// instance), so the two users never see each other's options.
import DOMPurify from 'dompurify';
import { withoutCssImports } from './cssImports.js';
import { textDirection } from './direction.js';

export const purifier = DOMPurify;

// An image source the frame may be given: an absolute http(s) URL (which
// the rewrite before the sanitising has already emptied or handed to the
// image fetcher), a cid: or a data: URL. Anything else (a relative
// reference, "//host", "about:", another scheme) would be resolved against
// the page's own address or go elsewhere, so it is emptied as a remote
// source without permission is.
const FRAME_IMAGE_SOURCE = /^(?:https?:\/\/|cid:|data:)/i;

const viewerPurifier = DOMPurify(typeof window === 'undefined' ? undefined : window);
if (viewerPurifier.isSupported) {
  // No style sheet of a message brings in another.
  viewerPurifier.addHook('afterSanitizeElements', (node) => {
    if (node.nodeName !== 'STYLE') return;
    const text = node.textContent;
    const kept = withoutCssImports(text);
    if (kept !== text) node.textContent = kept;
  });
  viewerPurifier.addHook('afterSanitizeAttributes', (node) => {
    // dir is kept only as ltr, rtl or auto; without it an element takes
    // its parent's direction.
    if (node.hasAttribute?.('dir')) {
      const direction = textDirection(node.getAttribute('dir'));
      if (direction) node.setAttribute('dir', direction);
      else node.removeAttribute('dir');
    }
    if (node.nodeName !== 'IMG' || !node.hasAttribute('src')) return;
    const source = node.getAttribute('src').trim();
    if (source !== '' && !FRAME_IMAGE_SOURCE.test(source)) node.setAttribute('src', '');
  });
}

// Schemes a link or source may carry, plus relative references.
export const VIEWER_URI_PATTERN =
  /^(?:(?:(?:f|ht)tps?|mailto|tel|callto|cid|xmpp|data):|[^a-z]|[a-z+.\-]+(?:[^a-z+.\-:]|$))/i;

// The body viewer's sanitising, the last step before the sandboxed frame.
export const VIEWER_PURIFY_CONFIG = Object.freeze({
  ALLOWED_TAGS: [
    'html', 'head', 'body', 'style', 'p', 'br', 'strong', 'b', 'em', 'i', 'u', 's', 'a', 'img', 'table',
    'thead', 'tbody', 'tr', 'td', 'th', 'div', 'span', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'ul', 'ol', 'li',
    'blockquote', 'pre', 'code', 'hr', 'center', 'font',
  ],
  ALLOWED_ATTR: [
    'href', 'src', 'alt', 'title', 'class', 'style', 'width', 'height', 'align', 'border', 'cellpadding',
    'cellspacing', 'bgcolor', 'color', 'size', 'face', 'data-remote-src', 'dir', 'lang',
  ],
  ADD_TAGS: ['style'],
  FORCE_BODY: true,
  ALLOWED_URI_REGEXP: VIEWER_URI_PATTERN,
  ALLOW_DATA_ATTR: true,
  FORBID_TAGS: ['script', 'iframe', 'object', 'embed', 'form', 'input', 'button'],
  FORBID_ATTR: ['onerror', 'onload', 'onclick', 'onmouseover', 'onfocus', 'onblur', 'srcset'],
});

export function sanitizeForViewer(html) {
  return viewerPurifier.sanitize(html, { ...VIEWER_PURIFY_CONFIG });
}
