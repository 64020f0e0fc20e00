// The layer that covers the whole window while a long operation runs: it
// takes every click and shows a spinner over the operation's text.
import { useId } from 'react';
import { useAppState } from '../../../store/store.js';
import { dimmedBackdrop } from '../../../controls/backdrop.js';
import { DialogSurface } from '../../../dialogs/surface.jsx';
import { drawingTheme, solidLine } from '../../../theme/drawingTheme.js';

// The spinner's moving quarter when the theme has no accent colour.
const DEFAULT_ACCENT = '#0066cc';

export function WorkingOverlay({ theme }) {
  const visible = useAppState((state) => state.workingOverlayVisible);
  const text = useAppState((state) => state.workingText);
  const textId = useId();
  if (!visible) return null;
  const t = drawingTheme(theme);
  return (
    <DialogSurface
      backdrop={dimmedBackdrop(999)}
      backdropTestId="working-overlay"
      focus="none"
      aria-busy="true"
      titleId={textId}
      style={{
        background: t.panelBackground,
        border: solidLine(1, t.panelBorder),
        borderRadius: t.borderRadius,
        padding: '28px 40px',
        boxShadow: '0 20px 60px rgba(0,0,0,0.25)',
        minWidth: 240,
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        gap: 16,
      }}
    >
      <div
        data-testid="working-spinner"
        style={{
          width: 36,
          height: 36,
          boxSizing: 'border-box',
          borderRadius: '50%',
          border: solidLine(4, t.panelBorder),
          borderTopColor: t.accent ?? DEFAULT_ACCENT,
          animation: 'spin 0.8s linear infinite',
        }}
      />
      <div id={textId} style={{ color: t.textPrimary, fontWeight: 600, fontSize: 15 }}>
        {text}
      </div>
    </DialogSurface>
  );
}
