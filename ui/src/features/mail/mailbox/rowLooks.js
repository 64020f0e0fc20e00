// The colours of the message rows, desktop and narrow alike. The rows have
// fixed light backgrounds (the open message, a seen one, an unseen one)
// that suit a light theme. A theme whose main text does not read on them
// (a dark one) would leave a light list inside a dark page with its own
// text unreadable on it, so there the rows take the theme's colours.
import { contrastRatio, READABLE_RATIO } from '../../../theme/contrast.js';
import { drawingTheme } from '../../../theme/drawingTheme.js';

export const FIXED_ROW_BACKGROUNDS = Object.freeze({ open: '#f1f5ff', seen: '#f9f9f9', unseen: '#fffff0' });

const readsOnFixedRows = (text) =>
  Object.values(FIXED_ROW_BACKGROUNDS).every((background) => (contrastRatio(text, background) ?? READABLE_RATIO) >= READABLE_RATIO);

const known = new WeakMap();

// null while the fixed rows are kept; otherwise the theme's row colours:
// a background per kind of row, the main and the secondary text, the line
// under each row. One object per theme, so rows drawn with it stay memoised.
export function themedRowColours(theme) {
  const t = drawingTheme(theme);
  if (known.has(t)) return known.get(t);
  const colours = readsOnFixedRows(t.textPrimary)
    ? null
    : Object.freeze({
        open: t.activeBackground,
        seen: t.panelBackground,
        unseen: t.headerBackground,
        text: t.textPrimary,
        secondary: t.textSecondary,
        line: t.panelBorder,
      });
  known.set(t, colours);
  return colours;
}

// The background of a row: the open (or shown) message, a seen or an
// unseen one.
export function rowKind(open, seen) {
  if (open) return 'open';
  return seen ? 'seen' : 'unseen';
}

export function rowBackgroundOf(theme, kind) {
  return (themedRowColours(theme) ?? FIXED_ROW_BACKGROUNDS)[kind];
}
