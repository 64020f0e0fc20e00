// The floating text windows: a movable, resizable window over a dimmed
// backdrop showing one text, with Copy and close buttons. The window keeps
// its place and size only while it is shown; the caller mounts it for each
// showing. Fixed colours: the windows do not follow the theme.
import { memo, useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { estimatedLines, textChunks } from './chunks.js';
import { copyToClipboard } from './clipboard.js';
import { centredPosition, dragOffset, draggedPosition, resizedSize } from './geometry.js';
import { DialogSurface } from './surface.jsx';

export const TEXT_FONT = 'Consolas, Monaco, "Courier New", monospace';

const headerButton = {
  padding: '4px 12px',
  fontSize: 14,
  border: '1px solid #ccc',
  borderRadius: 0,
  background: 'white',
  cursor: 'pointer',
};

const LINE_HEIGHT_PX = 13 * 1.5;

// The text in pieces that the web view lays out only when they scroll into
// view (a raw source can be many megabytes); each piece keeps its drawn
// height once it has been seen. The pieces join to the whole text.
const TextPieces = memo(function TextPieces({ text }) {
  const pieces = useMemo(() => textChunks(text), [text]);
  if (pieces.length === 1) return text;
  return pieces.map((piece, index) => (
    <span
      // The pieces of one text never move.
      key={index}
      style={{
        display: 'block',
        contentVisibility: 'auto',
        containIntrinsicBlockSize: `auto ${Math.round(estimatedLines(piece) * LINE_HEIGHT_PX)}px`,
      }}
    >
      {piece}
    </span>
  ));
});

const pointerOf = (event) => ({ x: event.clientX, y: event.clientY });

export function TextWindow({ title, text: given, initialWidth, initialHeight, wordBreak, onClose, testId }) {
  const text = typeof given === 'string' ? given : '';
  const titleId = useId();
  const windowRef = useRef(null);
  const [position, setPosition] = useState({ x: 0, y: 0 });
  const [size, setSize] = useState({ width: initialWidth, height: initialHeight });
  const [dragging, setDragging] = useState(false);
  const [resizing, setResizing] = useState(false);
  // Where the pointer held the window, and the pointer and size at the
  // start of a resize.
  const offset = useRef({ x: 0, y: 0 });
  const resizeStart = useRef({ x: 0, y: 0, width: initialWidth, height: initialHeight });

  // After the first render: centred from the size it was drawn at.
  useLayoutEffect(() => {
    const element = windowRef.current;
    setPosition(
      centredPosition(
        { width: window.innerWidth, height: window.innerHeight },
        { width: element.offsetWidth, height: element.offsetHeight },
      ),
    );
  }, []);

  // The window-wide listeners exist only while a drag or resize runs.
  useEffect(() => {
    if (!dragging && !resizing) return undefined;
    const move = (event) => {
      const pointer = pointerOf(event);
      if (dragging) setPosition(draggedPosition(pointer, offset.current));
      if (resizing) setSize(resizedSize(resizeStart.current, pointer));
    };
    const release = () => {
      setDragging(false);
      setResizing(false);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', release);
    return () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', release);
    };
  }, [dragging, resizing]);

  const startDrag = (event) => {
    offset.current = dragOffset(pointerOf(event), position);
    setDragging(true);
  };
  const startResize = (event) => {
    event.preventDefault();
    resizeStart.current = { ...pointerOf(event), ...size };
    setResizing(true);
  };

  // Only a press that began on the backdrop and is released there closes
  // the window (a resize released outside the window must not close it).
  // The window takes the focus when it opens and leaves it where it lands
  // when it closes.
  return (
    <DialogSurface
      backdrop={{ position: 'fixed', inset: 0, background: 'rgba(0, 0, 0, 0.5)', zIndex: 1000 }}
      backdropTestId={testId ? `${testId}-backdrop` : undefined}
      onOutsidePress={() => onClose?.()}
      outsidePress="click"
      onEscape={() => onClose?.()}
      focus="surface"
      returnFocus={false}
      ref={windowRef}
      titleId={titleId}
      data-testid={testId}
      style={{
        position: 'absolute',
        left: position.x,
        top: position.y,
        width: size.width,
        height: size.height,
        background: 'white',
        // Black text, as on a page of its own: the page's text colour
        // follows the theme, this window does not.
        color: '#000',
        border: '1px solid #ccc',
        boxShadow: '0 4px 16px rgba(0, 0, 0, 0.2)',
        display: 'flex',
        flexDirection: 'column',
        outline: 'none',
        cursor: dragging ? 'move' : undefined,
      }}
    >
      <div
        className="modal-header"
        onMouseDown={startDrag}
        style={{
          padding: '12px 16px',
          borderBottom: '1px solid #e0e0e0',
          background: '#f5f5f5',
          cursor: 'move',
          userSelect: 'none',
          WebkitUserSelect: 'none',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'space-between',
          flex: '0 0 auto',
        }}
      >
        <h3 id={titleId} style={{ margin: 0, fontSize: 16, fontWeight: 600 }}>
          {title}
        </h3>
        <div style={{ display: 'flex', gap: 8 }}>
          <button type="button" style={headerButton} onClick={() => copyToClipboard(text)}>
            Copy
          </button>
          <button type="button" style={headerButton} onClick={() => onClose?.()}>
            ✕
          </button>
        </div>
      </div>
      <div style={{ flex: '1 1 auto', minHeight: 0, overflow: 'auto', padding: 16, background: '#fafafa' }}>
        <pre
          style={{
            margin: 0,
            whiteSpace: 'pre-wrap',
            fontFamily: TEXT_FONT,
            fontSize: 13,
            lineHeight: 1.5,
            ...wordBreak,
          }}
        >
          <TextPieces text={text} />
        </pre>
      </div>
      <div
        data-testid={testId ? `${testId}-resize` : undefined}
        aria-hidden="true"
        onMouseDown={startResize}
        style={{
          position: 'absolute',
          right: 0,
          bottom: 0,
          width: 16,
          height: 16,
          background: '#ddd',
          clipPath: 'polygon(100% 0, 100% 100%, 0 100%)',
          cursor: 'nwse-resize',
        }}
      />
    </DialogSurface>
  );
}

export function RawSourceWindow({ rawSource, onClose }) {
  return (
    <TextWindow
      testId="raw-source-window"
      title="Raw Email Source"
      text={rawSource}
      initialWidth={800}
      initialHeight={600}
      wordBreak={{ wordBreak: 'break-all' }}
      onClose={onClose}
    />
  );
}

export function ClassificationDebugWindow({ debugInfo, onClose }) {
  return (
    <TextWindow
      testId="classification-window"
      title="Classification Information"
      text={debugInfo}
      initialWidth={700}
      initialHeight={500}
      wordBreak={{ overflowWrap: 'break-word' }}
      onClose={onClose}
    />
  );
}
