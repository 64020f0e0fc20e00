// The page's DOMPurify instance and the body viewer's configuration, shared
// by the body viewer (which keeps its own instance with its hooks) and the
// quoting of replies, which narrows the same lists. A configuration is
// passed with each call (never set on an instance), so the users never see
// each other's options.
import DOMPurify from 'dompurify';

export const purifier = DOMPurify;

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
