// The page-wide style sheet, built from a drawing theme (drawingTheme.js):
// a declaration whose value the theme leaves unset is left out, so nothing
// unchecked ever becomes style sheet text.
import { isDark } from './contrast.js';
import { drawingTheme } from './drawingTheme.js';

function block(selector, declarations) {
  const body = declarations
    .filter(([, value]) => value !== undefined)
    .map(([property, value]) => `${property}: ${value};`)
    .join(' ');
  return `${selector} { ${body} }`;
}

const px = (value) => (value === undefined ? undefined : `${value}px`);

// The colour scheme native controls are drawn in: dark on a dark field.
function fieldScheme(t) {
  const dark = isDark(t.inputBackground);
  if (dark === undefined) return undefined;
  return dark ? 'dark' : 'light';
}

// A select's arrow: two small triangles of its text colour, side by side
// at its right end, drawn by gradients so no image is loaded; `room` is the
// padding it needs at the right.
export const SELECT_ARROW = Object.freeze({
  image: 'linear-gradient(45deg, transparent 50%, currentColor 50%), linear-gradient(135deg, currentColor 50%, transparent 50%)',
  position: 'right 13px center, right 8px center',
  size: '5px 5px, 5px 5px',
  room: 26,
});

// The tick of a ticked box: a line of `colour` drawn by an SVG image (a
// data: address, so nothing is loaded), the colour a checked one.
const tickImage = (colour) =>
  `url("data:image/svg+xml,${encodeURIComponent(
    `<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='M3.5 8.5l3 3 6-6.5' fill='none' stroke='${colour}' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/></svg>`,
  )}")`;

// Tick boxes on a dark field are drawn by the page: a web view that draws
// native controls with the desktop's (light) theme would put a solid white
// square on the dark panel. The box takes the field's colour with an
// outline in the secondary text colour; ticked, it is filled with the
// accent and the tick drawn in the field's colour.
function darkCheckboxes(t) {
  if (fieldScheme(t) !== 'dark' || [t.inputBackground, t.textSecondary, t.accent].includes(undefined)) return [];
  const box = 'input[type="checkbox"]';
  return [
    block(box, [
      ['-webkit-appearance', 'none'],
      ['appearance', 'none'],
      ['width', '16px'],
      ['height', '16px'],
      ['flex', 'none'],
      ['border', `1.5px solid ${t.textSecondary}`],
      ['border-radius', '3px'],
      ['background-color', t.inputBackground],
      ['background-position', 'center'],
      ['background-repeat', 'no-repeat'],
      ['background-size', '14px 14px'],
      ['vertical-align', 'middle'],
      ['cursor', 'pointer'],
    ]),
    block(`${box}:checked`, [
      ['background-color', t.accent],
      ['border-color', t.accent],
      ['background-image', tickImage(t.inputBackground)],
    ]),
    block(`${box}:disabled`, [['opacity', '0.5'], ['cursor', 'default']]),
  ];
}

export function pageStyleSheet(theme) {
  const t = drawingTheme(theme);
  const scrollbarColor =
    t.buttonBackground !== undefined && t.headerBackground !== undefined
      ? `${t.buttonBackground} ${t.headerBackground}`
      : undefined;
  return [
    block('*, *::before, *::after', [['margin', '0'], ['padding', '0'], ['box-sizing', 'border-box']]),
    block('html, body', [
      ['margin', '0'],
      ['padding', '0'],
      ['height', '100%'],
      ['font-size', px(t.fontSize)],
      ['overflow', 'hidden'],
      ['scroll-behavior', 'smooth'],
      ['scrollbar-color', scrollbarColor],
    ]),
    block('input::placeholder, textarea::placeholder', [
      ['color', t.inputPlaceholder === undefined ? undefined : `${t.inputPlaceholder} !important`],
      ['opacity', '0.7'],
    ]),
    '@keyframes spin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }',
    block('::-webkit-scrollbar', [['width', '10px'], ['height', '10px']]),
    block('::-webkit-scrollbar-track', [['background', t.headerBackground]]),
    block('::-webkit-scrollbar-thumb', [
      ['background', t.borderColor],
      ['border-radius', '999px'],
      ['border', t.panelBackground === undefined ? undefined : `2px solid ${t.panelBackground}`],
      ['transition', 'background 0.2s ease'],
    ]),
    block('::-webkit-scrollbar-thumb:hover', [['background', t.textMuted]]),
    block('::-webkit-scrollbar-corner', [['background', t.headerBackground]]),
    // The open list of a native select is drawn by the web view on its own
    // field unless the options say otherwise: both take the theme's field.
    // The closed select is drawn by the page itself: a web view that draws
    // native controls with the desktop's theme would otherwise put the
    // select's themed text on the desktop's field colour. Each select keeps
    // the colours of its own style and shows an arrow in its text colour
    // (SELECT_ARROW), unless it draws one of its own.
    block('select', [['color-scheme', fieldScheme(t)]]),
    block('select', [['-webkit-appearance', 'none'], ['appearance', 'none']]),
    block('select:not([data-own-arrow])', [
      ['background-image', `${SELECT_ARROW.image} !important`],
      ['background-position', `${SELECT_ARROW.position} !important`],
      ['background-size', `${SELECT_ARROW.size} !important`],
      ['background-repeat', 'no-repeat !important'],
      ['padding-right', `${SELECT_ARROW.room}px !important`],
    ]),
    block('select option, select optgroup', [['background-color', t.inputBackground], ['color', t.inputText]]),
    ...darkCheckboxes(t),
  ].join('\n');
}
