// The page's checks of what a message frame posts: only the current
// frame's window (origin "null", the sandbox gives no other), carrying that
// frame's token and well-formed fields, is acted on.
export const MAX_URL_LENGTH = 8192;
export const IMG_ID = /^remote-img-\d+-[a-z0-9]+$/;

const optionalSize = (value) => value === undefined || value === null || (Number.isInteger(value) && value > 0);

// The frame message as one of {kind: 'link', url} / {kind: 'image',
// request} / {kind: 'complete'} (every part of a long body is in the
// frame) / {kind: 'place', x, y} (where the reader has scrolled to) / null
// (ignored).
export function checkFrameMessage(event, { frameWindow, token, mode }) {
  if (!frameWindow || event.origin !== 'null' || event.source !== frameWindow) return null;
  const data = event.data;
  if (!data || typeof data !== 'object' || typeof data.type !== 'string') return null;
  if (typeof token !== 'string' || token === '' || data.token !== token) return null;
  if (data.type === 'open-external-url' || data.type === 'compose-email') {
    if (typeof data.url !== 'string' || data.url.length > MAX_URL_LENGTH) return null;
    return { kind: 'link', url: data.url };
  }
  if (data.type === 'body-complete') return { kind: 'complete' };
  if (data.type === 'scrolled') {
    const place = (value) => Number.isFinite(value) && value >= 0;
    return place(data.x) && place(data.y) ? { kind: 'place', x: data.x, y: data.y } : null;
  }
  if (data.type === 'fetch-remote-image') {
    if (mode !== 'proxy') return null;
    if (typeof data.url !== 'string' || typeof data.imgId !== 'string') return null;
    const url = data.url.trim();
    const imgId = data.imgId.trim();
    if (!url || url.length > MAX_URL_LENGTH || !IMG_ID.test(imgId)) return null;
    if (!optionalSize(data.width) || !optionalSize(data.height)) return null;
    if (data.styleHint !== undefined && data.styleHint !== null && typeof data.styleHint !== 'string') return null;
    return {
      kind: 'image',
      request: { imgId, url, width: data.width ?? null, height: data.height ?? null, styleHint: data.styleHint ?? null },
    };
  }
  return null;
}

// What a clicked link does: {action: 'open', url} for http and https (the
// URL parser's reading of the scheme, any letter case; the href passed on
// as written), {action: 'compose', to} for mailto, else null.
export function linkAction(url) {
  let scheme;
  try {
    scheme = new URL(url).protocol;
  } catch {
    return null;
  }
  if (scheme === 'http:' || scheme === 'https:') return { action: 'open', url };
  if (scheme === 'mailto:') {
    const address = url.trim().replace(/^mailto:/i, '');
    const query = address.indexOf('?');
    return { action: 'compose', to: query === -1 ? address : address.slice(0, query) };
  }
  return null;
}
