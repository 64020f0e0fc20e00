// Contrast between two theme or fixed colours, as the web's contrast
// ratio (relative luminance, 1:1 to 21:1). It reads the colour forms the
// drawing theme lets through (hex, rgb(), hsl() and a few names); a colour
// it cannot read, or a fully transparent one, has no ratio, and the choices
// below then keep the first colour offered. Translucent colours are judged
// as if opaque.

// Text below this ratio against what is behind it counts as unreadable.
export const READABLE_RATIO = 3;

const NAMED = { black: [0, 0, 0], white: [255, 255, 255] };

function hexColour(text) {
  let digits = text.slice(1);
  if (digits.length <= 4) digits = [...digits].map((digit) => digit + digit).join('');
  const parts = digits.match(/../g).map((pair) => Number.parseInt(pair, 16));
  return [parts[0], parts[1], parts[2], parts.length === 4 ? parts[3] / 255 : 1];
}

// "50%" of `whole`, or a plain number.
const amount = (text, whole) => (text.endsWith('%') ? (Number.parseFloat(text) / 100) * whole : Number.parseFloat(text));

function hslToRgb(h, s, l) {
  const k = (n) => (n + h / 30) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n) => l - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1));
  return [f(0) * 255, f(8) * 255, f(4) * 255];
}

function functionColour(name, inner) {
  const parts = inner.split(/[\s,/]+/).filter((part) => part !== '');
  if (parts.length < 3) return undefined;
  const alpha = parts.length > 3 ? amount(parts[3], 1) : 1;
  const rgb = name.startsWith('rgb')
    ? parts.slice(0, 3).map((part) => amount(part, 255))
    : hslToRgb(Number.parseFloat(parts[0]), amount(parts[1], 1), amount(parts[2], 1));
  const values = [...rgb, alpha];
  return values.every(Number.isFinite) ? values : undefined;
}

// [red, green, blue, alpha] of a colour text, or undefined.
export function parseColour(text) {
  if (typeof text !== 'string') return undefined;
  const value = text.trim().toLowerCase();
  if (/^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/.test(value)) return hexColour(value);
  const call = /^(rgba?|hsla?)\(([^()]*)\)$/.exec(value);
  if (call) return functionColour(call[1], call[2]);
  if (value === 'transparent') return [0, 0, 0, 0];
  return NAMED[value] ? [...NAMED[value], 1] : undefined;
}

function luminance([r, g, b]) {
  const channel = (value) => {
    const c = Math.min(255, Math.max(0, value)) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

const opaque = (text) => {
  const colour = parseColour(text);
  return colour && colour[3] > 0 ? colour : undefined;
};

// The ratio of two colours (1 to 21), or undefined when either is unknown.
export function contrastRatio(first, second) {
  const a = opaque(first);
  const b = opaque(second);
  if (!a || !b) return undefined;
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// The first of `colours` that reads on `background`; when none does, the
// one that reads best. A background that cannot be read keeps the first
// colour; a colour that cannot be read is passed over.
export function readableOn(background, ...colours) {
  const offered = colours.filter((colour) => colour !== undefined);
  if (!opaque(background)) return offered[0];
  let best = offered[0];
  let bestRatio = -1;
  for (const colour of offered) {
    const ratio = contrastRatio(colour, background);
    if (ratio === undefined) continue;
    if (ratio >= READABLE_RATIO) return colour;
    if (ratio > bestRatio) [best, bestRatio] = [colour, ratio];
  }
  return best;
}

// Whether white text reads better on the colour than black text does;
// undefined for a colour that cannot be read.
export function isDark(colour) {
  const ratio = contrastRatio(colour, '#ffffff');
  return ratio === undefined ? undefined : ratio > contrastRatio(colour, '#000000');
}

// The muted text colour of a drawn theme on its panels, or its secondary
// text colour where the muted one does not read there (the light preset's
// muted grey on white).
export const mutedText = (t) => readableOn(t.panelBackground, t.textMuted, t.textSecondary);

// The opacity for text in `colour` that is to be dimmed to `opacity` over
// `background`: the dimming where the dimmed text still reads, else none.
export function readableOpacity(colour, background, opacity) {
  const text = opaque(colour);
  const behind = opaque(background);
  if (!text || !behind) return opacity;
  const mixed = text.slice(0, 3).map((value, index) => value * opacity + behind[index] * (1 - opacity));
  return contrastRatio(`rgb(${mixed.join(', ')})`, background) >= READABLE_RATIO ? opacity : 1;
}
