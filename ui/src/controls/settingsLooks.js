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
