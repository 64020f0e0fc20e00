// What the page draws of a theme. A theme comes from storage or another
// device, so each value is checked before it reaches a style: a colour only
// in one of a few plain forms that the web view also accepts, a font family
// without any function, radius and size only as finite numbers. Anything
// else leaves the property unset. The check matters because the web view
// accepts var() and env(), whose fallback may hold a url() that would load a
// remote file, and because the page-wide style sheet is text. The stored
// theme itself is never changed.
import { COLOUR_KEYS, FONT_KEYS, NUMBER_KEYS } from './theme.js';

const HEX = /^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;
const COLOUR_FUNCTION = /^(?:rgb|rgba|hsl|hsla)\([0-9.+\-%,/ \t]*\)$/i;
const WORD = /^[A-Za-z]+$/;

// The web view's own check; a stand-in answers false where there is none.
export function cssSupports(property, value) {
  const css = globalThis.CSS;
  return typeof css?.supports === 'function' ? css.supports(property, value) : false;
}

export function isDrawableColour(value, supports = cssSupports) {
  if (typeof value !== 'string') return false;
  if (!HEX.test(value) && !COLOUR_FUNCTION.test(value) && !WORD.test(value)) return false;
  return supports('color', value) === true;
}

export function isDrawableFontFamily(value, supports = cssSupports) {
  return typeof value === 'string' && !value.includes('(') && supports('font-family', value) === true;
}

export const isDrawableNumber = (value) => typeof value === 'number' && Number.isFinite(value);

function check(theme, supports) {
  const source = theme && typeof theme === 'object' ? theme : {};
  const drawn = {};
  for (const key of COLOUR_KEYS) drawn[key] = isDrawableColour(source[key], supports) ? source[key] : undefined;
  for (const key of FONT_KEYS) drawn[key] = isDrawableFontFamily(source[key], supports) ? source[key] : undefined;
  for (const key of NUMBER_KEYS) drawn[key] = isDrawableNumber(source[key]) ? source[key] : undefined;
  return Object.freeze(drawn);
}

// Themes are replaced as a whole, never changed in place, so the checked
// form is kept per theme object; a checked theme checks to itself.
const checked = new WeakMap();

export function drawingTheme(theme, supports) {
  if (supports) return check(theme, supports);
  if (theme && typeof theme === 'object') {
    const known = checked.get(theme);
    if (known) return known;
  }
  const drawn = check(theme, cssSupports);
  if (theme && typeof theme === 'object') checked.set(theme, drawn);
  checked.set(drawn, drawn);
  return drawn;
}

// A solid line of a checked colour, or nothing when the colour is unset.
export const solidLine = (width, colour) => (colour === undefined ? undefined : `${width}px solid ${colour}`);
