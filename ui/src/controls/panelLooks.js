// The looks of a pane: its panel, header and title, and the splitter
// between panes; the frame and the features' panes draw with them.
import { drawingTheme, solidLine } from '../theme/drawingTheme.js';

export function panelStyle(theme) {
  const t = drawingTheme(theme);
  return {
    border: solidLine(1, t.panelBorder),
    borderRadius: t.borderRadius,
    overflow: 'hidden',
    background: t.panelBackground,
    display: 'flex',
    flexDirection: 'column',
    minHeight: 0,
  };
}

export function panelHeaderStyle(theme) {
  const t = drawingTheme(theme);
  return {
    padding: '10px 12px',
    borderBottom: solidLine(1, t.panelHeaderBorder),
    background: t.panelHeaderBackground,
    color: t.panelHeaderText,
    display: 'flex',
    flexWrap: 'wrap',
    gap: 8,
    alignItems: 'center',
    flex: '0 0 auto',
  };
}

export const panelTitleStyle = { fontWeight: 700, flex: '1 1 auto' };

export function splitterColumnStyle(theme) {
  const t = drawingTheme(theme);
  return {
    background: 'transparent',
    borderRadius: t.borderRadius,
    cursor: 'col-resize',
    userSelect: 'none',
    WebkitUserSelect: 'none',
    display: 'flex',
    justifyContent: 'center',
  };
}

export function splitterLineStyle(theme) {
  const t = drawingTheme(theme);
  return { width: 2, height: '100%', background: t.splitterBackground, borderRadius: 999 };
}
