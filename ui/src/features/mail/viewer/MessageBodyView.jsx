// The message body viewer: the security warning, the blocked-content
// banner and the sandboxed frame that shows the prepared body. The frame
// reaches the page only by window messages, checked against the current
// frame's window and token; remote images come only through the back end's
// image fetcher, and only after "Load Images".
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { emailFetchRemoteImage, openExternalUrl } from '../../../api/commands.js';
import { documentDirection } from './direction.js';
import { DEFAULT_FONT_SIZE, frameDocument, newFrameToken } from './frameDocument.js';
import { FAILURE_KINDS, countFailure, createImageQueue } from './imageQueue.js';
import { checkFrameMessage, linkAction } from './messageChecks.js';
import {
  BLOCKED,
  PROXY,
  detectRemoteContent,
  keepPreparation,
  keepRemoteContent,
  keptParts,
  keptPreparation,
  keptRemoteContent,
  prepareBodyHtml,
  prepareBodyHtmlInSlices,
  remoteContentDetection,
} from './prepare.js';
import { runInSlices } from '../../../shared/slices.js';
import { SecurityBanner } from './SecurityBanner.jsx';

// Counts preparations, preparations taken from an earlier opening and
// frame documents built (read by the tests: a re-render for another reason
// must not prepare again).
export const viewerWork = { prepared: 0, reused: 0, documents: 0 };

// How many shown bodies are being prepared in slices now: work done ahead
// of the user waits while one is (prepareAhead.js).
let shownPreparations = 0;
export const preparingShownBody = () => shownPreparations > 0;

// Bodies longer than this are prepared in slices, the page going on
// between them; shorter ones at once, in the render that shows them.
export const SLICED_FROM = 64 * 1024;
// Bodies longer than this are shown as their parts are ready: the frame
// starts with the first part, and the rest follows.
export const STREAMED_FROM = 640 * 1024;
// How long the preparation of a long body waits, at most, for the frame to
// load its first part.
const FIRST_DRAW_MS = 1000;
// How often the rest of a long body is sent on to the frame, at most.
const PARTS_EVERY_MS = 1000;

// The prepared body for (html, mode): {initial, stream}. `initial` is the
// body HTML the frame document holds (null while nothing is ready yet);
// for a long body prepared now it is the beginning, and `stream` holds
// the parts made after it ({parts, inDocument, done, onChange}), which
// the frame is sent as they come. A body prepared before in the same mode
// comes at once: from its first part, as it came the first time, when it
// was given out in parts, else whole. A preparation no longer wanted
// (another body or mode, the viewer removed) stops at its next slice.
function usePreparedBody(html, mode) {
  const sliced = html.length > SLICED_FROM;
  const direct = useMemo(() => {
    const parts = html.length > STREAMED_FROM ? keptParts(html, mode) : null;
    if (parts !== null) {
      viewerWork.reused += 1;
      return keptStream(parts);
    }
    const known = keptPreparation(html, mode);
    if (known !== null) {
      viewerWork.reused += 1;
      return { initial: known, stream: null };
    }
    if (sliced) return null;
    viewerWork.prepared += 1;
    const start = performance.now();
    const body = prepareBodyHtml(html, mode);
    // Read by the bench: how long parsing, rewriting and sanitising took.
    performance.measure?.('viewer-prepare', { start });
    keepPreparation(html, mode, body);
    return { initial: body, stream: null };
  }, [html, mode, sliced]);
  const [shown, setShown] = useState(null);
  // Begun as the viewer is committed, not after the next paint: a long
  // body's first part can then reach the frame before the next paint.
  useLayoutEffect(() => {
    if (direct !== null) return undefined;
    let cancelled = false;
    let running = true;
    shownPreparations += 1;
    const ended = () => {
      if (!running) return;
      running = false;
      shownPreparations -= 1;
    };
    viewerWork.prepared += 1;
    const start = performance.now();
    const stream = { parts: [], inDocument: 0, done: false, onChange: null, shown: null };
    // Once the frame is given its first part, the preparation waits for the
    // frame to draw it (its document loaded and painted, or FIRST_DRAW_MS at
    // most), so its next pieces do not hold the first text back.
    let showing = null;
    let begun = false;
    let whole = false;
    const onPart = (part) => {
      if (cancelled) return;
      if (part.kind === 'whole') {
        // The parts shown so far are replaced by the body cleaned as text.
        begun = true;
        whole = true;
        setShown({ html, mode, initial: part.html, stream: null });
        return;
      }
      stream.parts.push(part);
      if (!begun && part.kind === 'nodes') {
        begun = true;
        stream.inDocument = stream.parts.length;
        showing = new Promise((resolve) => {
          stream.shown = resolve;
          setTimeout(resolve, FIRST_DRAW_MS);
        });
        setShown({ html, mode, initial: stream.parts.map((p) => p.text).join(''), stream });
      } else {
        stream.onChange?.();
      }
    };
    const pause = () => {
      const waiting = showing;
      showing = null;
      return waiting;
    };
    prepareBodyHtmlInSlices(html, mode, () => cancelled, undefined, html.length > STREAMED_FROM ? onPart : undefined, pause)
      .catch(() => '')
      .then((body) => {
        ended();
        if (cancelled || body === null) return;
        performance.measure?.('viewer-prepare', { start });
        keepPreparation(html, mode, body, begun && !whole ? stream.parts : null);
        if (!begun) {
          // Drawn now rather than in a task of its own behind others.
          flushSync(() => setShown({ html, mode, initial: body, stream: null }));
          return;
        }
        stream.done = true;
        stream.onChange?.();
      });
    return () => {
      cancelled = true;
      ended();
      stream.onChange = null;
    };
  }, [html, mode, direct]);
  if (direct !== null) return direct;
  return shown?.html === html && shown.mode === mode ? shown : { initial: null, stream: null };
}

// A kept body given out in parts, as the frame takes it: the document holds
// the parts up to the first piece of nodes; the rest, all ready, is sent
// once the frame has drawn that beginning (deliverRest calls `shown`).
function keptStream(parts) {
  const first = parts.findIndex((part) => part.kind === 'nodes') + 1;
  const stream = { parts, inDocument: first, done: false, onChange: null, shown: null };
  stream.shown = () => {
    stream.done = true;
    stream.onChange?.();
  };
  return { initial: parts.slice(0, first).map((part) => part.text).join(''), stream };
}

function BlockedContentBanner({ onLoadImages }) {
  return (
    <div
      data-testid="blocked-content-banner"
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 10,
        background: '#e3f2fd',
        border: '1px solid #2196f3',
        borderRadius: 0,
        padding: 10,
        fontSize: 15,
      }}
    >
      <span style={{ color: '#1976d2' }} aria-hidden="true">
        🖼️
      </span>
      <span style={{ color: '#1565c0', flex: 1 }}>Images and external content blocked for your privacy</span>
      <button
        type="button"
        onClick={onLoadImages}
        style={{
          padding: '6px 12px',
          background: '#2196f3',
          color: '#fff',
          border: 'none',
          cursor: 'pointer',
          fontSize: 15,
          fontWeight: 500,
        }}
      >
        Load Images
      </button>
    </div>
  );
}

// After Load Images: how many images could not be loaded, and why.
function ImageFailuresBanner({ counts }) {
  const { t } = useTranslation();
  const total = FAILURE_KINDS.reduce((sum, kind) => sum + (counts[kind] ?? 0), 0);
  if (total === 0) return null;
  const reasons = FAILURE_KINDS.filter((kind) => counts[kind] > 0)
    .map((kind) => t(`images.reason_${kind}`, { count: counts[kind] }))
    .join(', ');
  return (
    <div
      data-testid="image-failures-banner"
      role="status"
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 10,
        background: '#fff8e1',
        border: '1px solid #f9a825',
        padding: 10,
        fontSize: 15,
        color: '#5d4037',
      }}
    >
      <span aria-hidden="true">🖼️</span>
      <span dir="auto">{t('images.not_loaded', { count: total, reasons })}</span>
    </div>
  );
}

export function MessageBodyView({
  html,
  messageKey,
  securityLevel = 'safe',
  securityReasons = [],
  fontSize = DEFAULT_FONT_SIZE,
}) {
  const key = String(messageKey ?? '');
  const allowedMessageKeys = useRef(new Set());
  const [, setAllowedVersion] = useState(0);
  const [hasRemoteContent, setHasRemoteContent] = useState(false);
  const mode = allowedMessageKeys.current.has(key) ? PROXY : BLOCKED;

  // Detection on the HTML as received, after the render that changed it;
  // for a long body in slices, as its preparation.
  useEffect(() => {
    const text = String(html ?? '');
    if (text.length <= SLICED_FROM) {
      setHasRemoteContent(detectRemoteContent(text));
      return undefined;
    }
    // A body prepared before (ahead of its opening) may have its answer
    // kept with it.
    const known = keptRemoteContent(text);
    if (known !== null) {
      setHasRemoteContent(known);
      return undefined;
    }
    let cancelled = false;
    setHasRemoteContent(false);
    runInSlices(remoteContentDetection(text), () => cancelled)
      .catch(() => false)
      .then((found) => {
        if (cancelled || found === null) return;
        keepRemoteContent(text, found);
        setHasRemoteContent(found);
      });
    return () => {
      cancelled = true;
    };
  }, [html, key]);

  const { initial, stream } = usePreparedBody(String(html ?? ''), mode);

  // One token per frame: a new frame for every key and mode.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const token = useMemo(() => newFrameToken(), [key, mode]);
  const dir = useMemo(() => documentDirection(html), [html]);
  const srcDoc = useMemo(() => {
    if (initial === null) return null;
    viewerWork.documents += 1;
    return frameDocument(initial, { fontSize, token, dir });
  }, [initial, fontSize, token, dir]);

  const frameRef = useRef(null);
  const current = useRef({ token: null, mode: BLOCKED, queue: null });
  // Where the reader of this message has scrolled to: the frame that
  // replaces the blocked one after "Load Images" opens at the same place.
  const place = useRef({ key, x: 0, y: 0 });
  if (place.current.key !== key) place.current = { key, x: 0, y: 0 };
  // The stream whose every part the frame has taken in.
  const [completed, setCompleted] = useState(null);
  const streamRef = useRef(null);
  streamRef.current = stream;

  // The rest of a long body goes to the frame once its document has
  // loaded (a message posted before would reach the frame's first, empty
  // document), in batches as its parts are made, then the end, which the
  // frame answers once it holds them all.
  const restorePlace = () => {
    const { x, y } = place.current;
    if (x === 0 && y === 0) return;
    frameRef.current?.contentWindow?.postMessage({ type: 'scroll-to', token, x, y }, '*');
  };

  const deliverRest = () => {
    restorePlace();
    if (!stream) return;
    // The preparation goes on once the frame after the one that paints the
    // first document begins: its next step (a whole piece) then holds back
    // nothing of the first text, nor the page's own work right after it.
    const { shown } = stream;
    if (shown) requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(shown, 0)));
    let sent = stream.inDocument;
    let ended = false;
    let lastSent = performance.now();
    stream.onChange = () => {
      const target = frameRef.current?.contentWindow;
      if (!target) return;
      // Parts go in batches, PARTS_EVERY_MS apart at the most often: each
      // batch costs the frame a layout of all it holds.
      if (!stream.done && performance.now() - lastSent < PARTS_EVERY_MS) return;
      lastSent = performance.now();
      for (; sent < stream.parts.length; sent += 1) {
        const { kind, html: partHtml } = stream.parts[sent];
        target.postMessage({ type: 'body-part', token, kind, html: partHtml }, '*');
      }
      if (stream.done && !ended) {
        ended = true;
        target.postMessage({ type: 'body-end', token }, '*');
      }
    };
    stream.onChange();
  };

  // The current frame's images that could not be loaded, by reason.
  const [failures, setFailures] = useState({ token: null, counts: {} });

  // The image queue of the current frame; cancelled when the frame is
  // replaced (key or mode) or the viewer removed.
  useEffect(() => {
    const queue = createImageQueue({
      fetch: (request) =>
        emailFetchRemoteImage({
          url: request.url,
          expectedWidth: request.width,
          expectedHeight: request.height,
          styleHint: request.styleHint,
        }),
      post: (message) => {
        setFailures((shown) => ({ token, counts: countFailure(shown.token === token ? shown.counts : {}, message) }));
        frameRef.current?.contentWindow?.postMessage(message, '*');
      },
    });
    current.current = { token, mode, queue };
    return () => {
      queue.cancel();
      if (current.current.queue === queue) current.current = { token: null, mode: BLOCKED, queue: null };
    };
  }, [token, mode]);

  useEffect(() => {
    function onMessage(event) {
      const { token: frameToken, mode: frameMode, queue } = current.current;
      const checked = checkFrameMessage(event, {
        frameWindow: frameRef.current?.contentWindow ?? null,
        token: frameToken,
        mode: frameMode,
      });
      if (!checked) return;
      if (checked.kind === 'complete') {
        setCompleted(streamRef.current);
        return;
      }
      if (checked.kind === 'place') {
        place.current = { ...place.current, x: checked.x, y: checked.y };
        return;
      }
      if (checked.kind === 'image') {
        queue?.request(checked.request);
        return;
      }
      const link = linkAction(checked.url);
      if (link?.action === 'open') openExternalUrl({ url: link.url }).catch(() => {});
      else if (link?.action === 'compose') window.dispatchEvent(new CustomEvent('open-compose', { detail: { to: link.to } }));
    }
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, []);

  const loadImages = () => {
    allowedMessageKeys.current.add(key);
    setAllowedVersion((v) => v + 1);
  };

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8, flex: 1, minHeight: 0 }}>
      <SecurityBanner level={securityLevel} reasons={securityReasons} />
      {hasRemoteContent && mode === BLOCKED && <BlockedContentBanner onLoadImages={loadImages} />}
      {mode === PROXY && failures.token === token && <ImageFailuresBanner counts={failures.counts} />}
      {srcDoc === null ? (
        <div data-testid="body-preparing" style={{ flex: 1, background: '#fff', minHeight: 0 }} />
      ) : (
        <iframe
          key={`${key}-${mode}`}
          ref={frameRef}
          title="email_content"
          sandbox="allow-scripts"
          srcDoc={srcDoc}
          data-body={stream === null || completed === stream ? 'complete' : 'partial'}
          onLoad={deliverRest}
          style={{ flex: 1, width: '100%', border: 'none', background: '#fff', minHeight: 0 }}
        />
      )}
    </div>
  );
}
