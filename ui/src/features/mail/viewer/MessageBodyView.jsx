// The message body viewer: the security warning, the blocked-content
// banner and the sandboxed frame that shows the prepared body. The frame
// reaches the page only by window messages, checked against the current
// frame's window and token; remote images come only through the back end's
// image fetcher, and only after "Load Images".
import { useEffect, useMemo, useRef, useState } from 'react';
import { emailFetchRemoteImage, openExternalUrl } from '../../../api/commands.js';
import { documentDirection } from './direction.js';
import { DEFAULT_FONT_SIZE, frameDocument, newFrameToken } from './frameDocument.js';
import { createImageQueue } from './imageQueue.js';
import { checkFrameMessage, linkAction } from './messageChecks.js';
import {
  BLOCKED,
  PROXY,
  detectRemoteContent,
  prepareBodyHtml,
  prepareBodyHtmlInSlices,
  remoteContentDetection,
  runInSlices,
} from './prepare.js';
import { SecurityBanner } from './SecurityBanner.jsx';

// Counts preparations and frame documents built (read by the tests: a
// re-render for another reason must not prepare again).
export const viewerWork = { prepared: 0, documents: 0 };

// Bodies longer than this are prepared in slices, the page going on
// between them; shorter ones at once, in the render that shows them.
export const SLICED_FROM = 64 * 1024;

// The prepared body for (html, mode), or null while a long one is still
// being prepared. A preparation no longer wanted (another body or mode, the
// viewer removed) stops at its next slice.
function usePreparedBody(html, mode) {
  const sliced = html.length > SLICED_FROM;
  const direct = useMemo(() => {
    if (sliced) return null;
    viewerWork.prepared += 1;
    const start = performance.now();
    const body = prepareBodyHtml(html, mode);
    // Read by the bench: how long parsing, rewriting and sanitising took.
    performance.measure?.('viewer-prepare', { start });
    return body;
  }, [html, mode, sliced]);
  const [done, setDone] = useState(null);
  useEffect(() => {
    if (!sliced) return undefined;
    let cancelled = false;
    viewerWork.prepared += 1;
    const start = performance.now();
    prepareBodyHtmlInSlices(html, mode, () => cancelled)
      .catch(() => '')
      .then((body) => {
        if (cancelled || body === null) return;
        performance.measure?.('viewer-prepare', { start });
        setDone({ html, mode, body });
      });
    return () => {
      cancelled = true;
    };
  }, [html, mode, sliced]);
  if (!sliced) return direct;
  return done?.html === html && done.mode === mode ? done.body : null;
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
    let cancelled = false;
    setHasRemoteContent(false);
    runInSlices(remoteContentDetection(text), () => cancelled)
      .catch(() => false)
      .then((found) => {
        if (!cancelled && found !== null) setHasRemoteContent(found);
      });
    return () => {
      cancelled = true;
    };
  }, [html, key]);

  const prepared = usePreparedBody(String(html ?? ''), mode);

  // One token per frame: a new frame for every key and mode.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const token = useMemo(() => newFrameToken(), [key, mode]);
  const dir = useMemo(() => documentDirection(html), [html]);
  const srcDoc = useMemo(() => {
    if (prepared === null) return null;
    viewerWork.documents += 1;
    return frameDocument(prepared, { fontSize, token, dir });
  }, [prepared, fontSize, token, dir]);

  const frameRef = useRef(null);
  const current = useRef({ token: null, mode: BLOCKED, queue: null });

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
      post: (message) => frameRef.current?.contentWindow?.postMessage(message, '*'),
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
      {srcDoc === null ? (
        <div data-testid="body-preparing" style={{ flex: 1, background: '#fff', minHeight: 0 }} />
      ) : (
        <iframe
          key={`${key}-${mode}`}
          ref={frameRef}
          title="email_content"
          sandbox="allow-scripts"
          srcDoc={srcDoc}
          style={{ flex: 1, width: '100%', border: 'none', background: '#fff', minHeight: 0 }}
        />
      )}
    </div>
  );
}
