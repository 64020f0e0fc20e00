// How a colour field of the theme editor reads a stored colour and writes
// what its controls give: a hex colour with an opacity, written as
// #rrggbb or, below full opacity, #rrggbbaa.

// "#abc" → "#aabbcc", "#abcd" → "#aabbccdd"; every other text unchanged.
// The digits are not checked.
export function expandShortHex(text) {
  if (typeof text !== 'string' || !text.startsWith('#')) return text;
  if (text.length !== 4 && text.length !== 5) return text;
  return `#${[...text.slice(1)].map((digit) => digit + digit).join('')}`;
}

// An opacity of 0..100 as two lower-case hex digits of 0..255 (halves up).
export function alphaDigits(opacity) {
  return Math.round((opacity / 100) * 255)
    .toString(16)
    .padStart(2, '0');
}

const RGB = /^rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*(\d*\.?\d+))?\)$/;
const FALLBACK = Object.freeze({ hex: '#000000', opacity: 100 });

// A stored value as the field shows it: {hex, opacity}.
export function readColour(value) {
  if (typeof value !== 'string') return FALLBACK;
  if (value.startsWith('#')) {
    const full = expandShortHex(value);
    if (full.length === 9) {
      const alpha = Number.parseInt(full.slice(7), 16);
      return { hex: full.slice(0, 7), opacity: Number.isNaN(alpha) ? 100 : Math.round((alpha / 255) * 100) };
    }
    if (full.length === 7) return { hex: full, opacity: 100 };
    return FALLBACK;
  }
  if (value.startsWith('rgb')) {
    const match = RGB.exec(value);
    if (match) {
      const hex = match
        .slice(1, 4)
        .map((number) => Number(number).toString(16).padStart(2, '0'))
        .join('');
      const alpha = match[4] === undefined ? 1 : Number(match[4]);
      return { hex: `#${hex}`, opacity: Math.round(alpha * 100) };
    }
  }
  return FALLBACK;
}

// The whole-number value of a text ("12abc" → 12), NaN when it starts with
// no number.
const wholeNumber = (text) => Number.parseInt(String(text).trim(), 10);

// The opacity a field's opacity text stands for: empty is full opacity.
export function opacityOfText(text) {
  if (text === '') return 100;
  const value = wholeNumber(text);
  return Number.isNaN(value) ? 0 : value;
}

// The opacity box's text when it loses the focus: empty is 100, otherwise
// its number held to 0..100 (no number at all is 0).
export function settleOpacityText(text) {
  return Math.min(100, Math.max(0, opacityOfText(text)));
}

// A 7-character colour with the opacity's alpha digits below 100.
export const withOpacity = (hex, opacity) => (opacity < 100 ? `${hex}${alphaDigits(opacity)}` : hex);

// What the colour picker stores: the picked colour, with the field's
// opacity below 100.
export const pickedValue = (picked, opacityText) => withOpacity(picked, opacityOfText(opacityText));

// What the hex box stores when its typed text is taken: short forms
// expanded; a 7-character text takes the field's opacity below 100; any
// other text (a 9-character one keeps its own alpha) is stored unchanged.
export function typedHexValue(text, opacityText) {
  const full = expandShortHex(text);
  return full.length === 7 ? withOpacity(full, opacityOfText(opacityText)) : full;
}

// The swatch: the stored value itself when it is a hex text, else the
// hex the field shows.
export const swatchValue = (value, hex) => (typeof value === 'string' && value.startsWith('#') ? value : hex);
