// Looks the settings tabs and editors share: the themed text field and the
// card of a list entry or a settings section.
import { drawingTheme, solidLine } from '../theme/drawingTheme.js';

// A text box, select or text area in the theme's input colours, font and
// radius, with the button border; `extra` is applied last.
export function themedFieldStyle(theme, extra) {
  const t = drawingTheme(theme);
  return {
    padding: '0 10px',
    background: t.inputBackground,
    color: t.inputText,
    fontFamily: t.fontFamily,
    fontSize: t.fontSize,
    border: solidLine(1, t.buttonBorder),
    borderRadius: t.borderRadius,
    ...extra,
  };
}

// A card on the header colours with the header border and the theme radius.
export function settingsCardStyle(theme, padding) {
  const t = drawingTheme(theme);
  return {
    padding,
    border: solidLine(1, t.headerBorder),
    borderRadius: t.borderRadius,
    background: t.headerBackground,
    color: t.headerText,
  };
}

// A list entry the web view need not lay out or paint while it is off
// screen (long settings lists); 80 px stands in for its height until it
// has been drawn once.
export const OFFSCREEN_SKIPPED = Object.freeze({ contentVisibility: 'auto', containIntrinsicSize: 'auto 80px' });

// How many entries of a long settings list the first drawing holds; the
// rest follow in a background drawing that gives way to input, so that a
// tab with hundreds of entries shows at once.
export const FIRST_DRAWN_ENTRIES = 40;
