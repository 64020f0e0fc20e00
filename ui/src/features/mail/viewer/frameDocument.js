// The message frame's whole document (its srcdoc): the frame's own content
// policy, the stylesheet, the sanitised body and the frame script, which
// carries the frame's token in data-token (outside the hashed text).
import FRAME_SCRIPT from './frame-script.js?raw';
import { textDirection } from './direction.js';

export { FRAME_SCRIPT };

// The frame script's CSP hash source ('sha256-…'), computed by the build
// from the same file.
// eslint-disable-next-line no-undef
export const FRAME_SCRIPT_HASH_SOURCE = __FRAME_SCRIPT_HASH_SOURCE__;

export const FRAME_POLICY =
  "default-src 'none'; img-src data: cid:; style-src 'unsafe-inline'; " +
  `script-src ${FRAME_SCRIPT_HASH_SOURCE}; font-src data:; connect-src 'none'; media-src 'none'; ` +
  "object-src 'none'; frame-src 'none'; child-src 'none'; base-uri 'none'; form-action 'none';";

export const DEFAULT_FONT_SIZE = 14;

export function frameStylesheet(fontSize) {
  const size = `${fontSize}px`;
  const box =
    'display: inline-flex !important; align-items: center; justify-content: center; min-width: 120px; ' +
    `min-height: 40px; padding: 6px 10px; font-size: ${size}; text-align: center;`;
  const wrapped = 'td > div[style*="font-size:0"] > table td';
  return [
    '* { box-sizing: border-box; }',
    'html, body { margin: 6px; padding: 10px; background: #fff; }',
    // A body wider than the frame scrolls sideways as a whole, with the
    // frame's own scrollbar at its bottom edge, drawn (not an overlay
    // that shows only under the pointer).
    'html { overflow-x: auto; }',
    'body { font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; ' +
      `font-size: ${size}; line-height: 1.6; color: #333; word-wrap: break-word; overflow-wrap: break-word; }`,
    '::-webkit-scrollbar { width: 12px; height: 12px; }',
    '::-webkit-scrollbar-track, ::-webkit-scrollbar-corner { background: #f0f0f0; }',
    '::-webkit-scrollbar-thumb { background: #9a9a9a; border-radius: 6px; border: 2px solid #f0f0f0; }',
    'img { max-width: 100% !important; height: auto !important; }',
    'pre, code { white-space: pre-wrap; word-break: break-word; }',
    'a { color: #0b57d0; text-decoration: underline; cursor: pointer; }',
    '.remote-image-blocked { display: none !important; }',
    `.remote-image-loading { ${box} border: 1px solid #d0d7de; background: #f6f8fa; color: #57606a; }`,
    `.remote-image-error { ${box} border: 1px solid #f5c2c7; background: #fff5f5; color: #842029; }`,
    `${wrapped} div, ${wrapped} p, ${wrapped} li { font-size: ${size} !important; }`,
    'td p, td li, td div, td span { font-size: revert; }',
  ].join('\n');
}

const TOKEN = /^[0-9a-f]{32}$/;

// 128 random bits as 32 hex digits.
export function newFrameToken() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// `dir`: the message's own direction for the frame's root (ltr, rtl or
// auto; anything else leaves the root without one).
export function frameDocument(bodyHtml, { fontSize = DEFAULT_FONT_SIZE, token, dir } = {}) {
  if (!TOKEN.test(String(token))) throw new Error('frameDocument needs a frame token');
  const size = Number.isFinite(Number(fontSize)) && Number(fontSize) > 0 ? Number(fontSize) : DEFAULT_FONT_SIZE;
  const direction = textDirection(dir);
  return (
    `<!doctype html><html${direction ? ` dir="${direction}"` : ''}><head>` +
    '<meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${FRAME_POLICY}">` +
    '<meta name="viewport" content="width=device-width, initial-scale=1.0">' +
    `<style>${frameStylesheet(size)}</style>` +
    `</head><body>${bodyHtml ?? ''}<script data-token="${token}">${FRAME_SCRIPT}</script></body></html>`
  );
}
