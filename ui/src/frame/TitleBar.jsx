// The title bar of the frameless window: the product logo on the left, the
// minimize, maximize and close buttons on the right. Pressing anywhere else
// on the bar and moving the mouse moves the window.
import { useState } from 'react';
import logoUrl from '../assets/logo.png';
import { appWindow } from '../bridge/index.js';
import { drawingTheme } from '../theme/drawingTheme.js';

// A refused window operation has no visible effect.
const quietly = (operation) => () => {
  operation().catch(() => {});
};

const WINDOW_BUTTONS = [
  { label: '−', name: 'Minimize', fontSize: 16, hover: 'rgba(255,255,255,0.1)', action: quietly(appWindow.minimize) },
  { label: '☐', name: 'Maximize', fontSize: 14, hover: 'rgba(255,255,255,0.1)', action: quietly(appWindow.toggleMaximize) },
  { label: '✕', name: 'Close', fontSize: 16, hover: '#e81123', action: quietly(appWindow.close) },
];

function WindowButton({ label, name, fontSize, hover, action, theme }) {
  const [hovered, setHovered] = useState(false);
  return (
    <button
      type="button"
      title={name}
      onClick={action}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      style={{
        width: 46,
        height: 32,
        border: 'none',
        padding: 0,
        background: hovered ? hover : 'transparent',
        color: theme.headerText,
        fontSize,
        lineHeight: '32px',
        WebkitAppRegion: 'no-drag',
      }}
    >
      {label}
    </button>
  );
}

export function TitleBar({ theme }) {
  const t = drawingTheme(theme);
  const startDragging = (event) => {
    if (event.button !== 0 || event.target.closest('button')) return;
    appWindow.startDragging().catch(() => {});
  };
  return (
    <div
      data-drag-region=""
      onMouseDown={startDragging}
      style={{
        height: 32,
        flex: '0 0 32px',
        background: t.bodyBackground,
        color: t.textPrimary,
        boxShadow: t.headerBorder === undefined ? undefined : `0 6px 12px -2px ${t.headerBorder}`,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'space-between',
        padding: '0 20px',
        userSelect: 'none',
        WebkitUserSelect: 'none',
        WebkitAppRegion: 'drag',
      }}
    >
      <img src={logoUrl} alt="Vantaro" draggable={false} style={{ height: 30 }} />
      <div style={{ display: 'flex' }}>
        {WINDOW_BUTTONS.map((b) => (
          <WindowButton key={b.label} {...b} theme={t} />
        ))}
      </div>
    </div>
  );
}
