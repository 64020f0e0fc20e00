// The page's one DOMPurify instance, shared by the body viewer and the
// quoting of replies, and the body viewer's configuration. A configuration
// is passed with each call (never set on the instance), so the two users
// never see each other's options.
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
    'cellspacing', 'bgcolor', 'color', 'size', 'face', 'data-remote-src',
  ],
  ADD_TAGS: ['style'],
  FORCE_BODY: true,
  ALLOWED_URI_REGEXP: VIEWER_URI_PATTERN,
  ALLOW_DATA_ATTR: true,
  FORBID_TAGS: ['script', 'iframe', 'object', 'embed', 'form', 'input', 'button'],
  FORBID_ATTR: ['onerror', 'onload', 'onclick', 'onmouseover', 'onfocus', 'onblur', 'srcset'],
});

export function sanitizeForViewer(html) {
  return purifier.sanitize(html, { ...VIEWER_PURIFY_CONFIG });
}

// The same for a parsed body element (of an inert document, such as
// DOMParser makes); returns its sanitised HTML.
//
// A body with an element child is handed to DOMPurify as a node: it
// sanitises a copy in a document of its own (one clone, one walk) and
// writes it out. Sanitising where the body stands walks the whole tree
// several times more (guards for a live tree that scripts or hooks change
// during the walk), the greater part of the time on a large body, and gives
// the same result here: an inert tree, no hooks, and comments met by both
// walks where the parser put them (prepare.test.js compares the two).
// What stays in place: a body without element children, which DOMPurify may
// judge as a whole (and then refuses to sanitise in place); a frameset
// standing for the body; and a body with a <selectedcontent>, into which
// the engine copies content as the tree changes.
//
// With FORCE_BODY, DOMPurify takes the first child of a body it is given
// for the marker element that its own parse of a text puts first, and drops
// it; the copy gets such a marker (the walk would drop it as well).
export function sanitizeParsedForViewer(body) {
  const doc = body.ownerDocument;
  if (body.localName === 'body' && body.firstElementChild && !body.querySelector('selectedcontent')) {
    body.insertBefore(doc.createElement('remove'), body.firstChild);
    return purifier.sanitize(body, { ...VIEWER_PURIFY_CONFIG });
  }
  purifier.sanitize(body, { ...VIEWER_PURIFY_CONFIG, IN_PLACE: true });
  return body.innerHTML;
}
