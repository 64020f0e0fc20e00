// The body viewer's own DOMPurify instance with its two hooks, and its
// sanitising; the shared instance and the configuration come from
// shared/purify.js.
import DOMPurify from 'dompurify';
import { purifier, VIEWER_PURIFY_CONFIG } from '../../../shared/purify.js';
import { withoutCssImports } from './cssImports.js';
import { textDirection } from './direction.js';

export { purifier, VIEWER_PURIFY_CONFIG };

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

export function sanitizeForViewer(html) {
  return viewerPurifier.sanitize(html, { ...VIEWER_PURIFY_CONFIG });
}
