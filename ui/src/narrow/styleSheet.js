// The narrow layout's own style rules: a visible focus ring on every
// control reached by the keyboard, in the theme's accent colour, and the
// shared icons scaled to their box.
import { drawingTheme } from '../theme/drawingTheme.js';

export function narrowStyleSheet(theme) {
  const accent = drawingTheme(theme).accent ?? 'Highlight';
  return [
    `[data-narrow] :focus-visible { outline: 2px solid ${accent}; outline-offset: -2px; }`,
    '.narrow-icon svg { width: 100%; height: 100%; display: block; }',
  ].join('\n');
}
