import { describe, expect, it } from 'vitest';
import { drawingTheme, isDrawableColour, isDrawableFontFamily } from './drawingTheme.js';
import { pageStyleSheet } from './styleSheet.js';
import { darkThemeDefaults, lightThemeDefaults, THEME_KEYS } from './theme.js';

// What the web view would accept: a stand-in passed in, so the page's own
// rules are what is tested.
const webView = (property, value) => !/^(nocolour|bad font)$/.test(value) && !(property === 'color' && value === 'rgb(1,2)');

describe('theme presets', () => {
  it('have the same 35 keys; light has 6 px corners, dark square ones', () => {
    expect(THEME_KEYS).toHaveLength(35);
    expect(Object.keys(darkThemeDefaults).sort()).toEqual([...THEME_KEYS].sort());
    expect([lightThemeDefaults.borderRadius, darkThemeDefaults.borderRadius]).toEqual([6, 0]);
    for (const preset of [lightThemeDefaults, darkThemeDefaults]) {
      expect(drawingTheme(preset, webView)).toEqual(preset);
    }
  });
});

describe('drawingTheme', () => {
  it.each([
    ['#fff', true],
    ['#ffff', true],
    ['#2563eb', true],
    ['#2563eb80', true],
    ['#12345', false],
    ['#ggg', false],
    ['rgb(1, 2, 3)', true],
    ['rgba(1,2,3,0.5)', true],
    ['rgb(1 2 3 / 50%)', true],
    ['hsl(120, 50%, 50%)', true],
    ['HSLA(+120, -50%, 50%, .5)', true],
    ['hsl(120deg, 50%, 50%)', false],
    ['rgb(1,2)', false],
    ['red', true],
    ['transparent', true],
    ['nocolour', false],
    ['var(--x, red)', false],
    ['env(x, red)', false],
    ['url(http://127.0.0.1/x)', false],
    ['red;} body{background:url(http://127.0.0.1/x)}', false],
    ['rgb(1,2,3));background:url(x', false],
    ['light-dark(red, blue)', false],
    ['', false],
    [' red', false],
    [12, false],
    [null, false],
  ])('colour %j drawable: %s', (value, drawable) => {
    expect(isDrawableColour(value, webView)).toBe(drawable);
  });

  it.each([
    ['system-ui, -apple-system, sans-serif', true],
    ['"Fira Sans", serif', true],
    ['bad font', false],
    ['var(--font)', false],
    ['x; background: url(http://127.0.0.1/x)', false],
    [14, false],
  ])('font family %j drawable: %s', (value, drawable) => {
    expect(isDrawableFontFamily(value, webView)).toBe(drawable);
  });

  it('leaves every value it refuses unset, keeps the rest, drops keys no drawing reads, and changes nothing stored', () => {
    const stored = {
      ...lightThemeDefaults,
      panelBackground: 'url(http://127.0.0.1/y)',
      headerText: 'nocolour',
      borderRadius: '6',
      fontSize: Number.NaN,
      fontFamily: 'var(--x)',
      extraKey: 'kept in storage',
    };
    const before = JSON.stringify(stored);
    const drawn = drawingTheme(stored, webView);
    expect(JSON.stringify(stored)).toBe(before);
    for (const key of ['panelBackground', 'headerText', 'borderRadius', 'fontSize', 'fontFamily']) {
      expect(drawn[key], key).toBeUndefined();
    }
    expect(drawn.headerBackground).toBe('#f8fafc');
    expect(drawn.extraKey).toBeUndefined();
    expect(Object.keys(drawn)).toHaveLength(35);
    // A missing theme draws nothing at all.
    expect(Object.values(drawingTheme(undefined, webView)).every((value) => value === undefined)).toBe(true);
  });
});

describe('the page-wide style sheet', () => {
  it('holds the five rules from the theme', () => {
    const sheet = pageStyleSheet(darkThemeDefaults);
    expect(sheet).toContain('*, *::before, *::after { margin: 0; padding: 0; box-sizing: border-box; }');
    expect(sheet).toContain(
      'html, body { margin: 0; padding: 0; height: 100%; font-size: 14px; overflow: hidden; scroll-behavior: smooth; scrollbar-color: #2d2d2d #1e1e1e; }',
    );
    expect(sheet).toContain('input::placeholder, textarea::placeholder { color: #666666 !important; opacity: 0.7; }');
    expect(sheet).toContain('@keyframes spin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }');
    expect(sheet).toContain('::-webkit-scrollbar { width: 10px; height: 10px; }');
    expect(sheet).toContain('::-webkit-scrollbar-track { background: #1e1e1e; }');
    expect(sheet).toContain(
      '::-webkit-scrollbar-thumb { background: #333333; border-radius: 999px; border: 2px solid #252525; transition: background 0.2s ease; }',
    );
    expect(sheet).toContain('::-webkit-scrollbar-thumb:hover { background: #808080; }');
    expect(sheet).toContain('::-webkit-scrollbar-corner { background: #1e1e1e; }');
  });

  it('draws native selects in the scheme of the theme\'s fields, their options on the field colours', () => {
    expect(pageStyleSheet(darkThemeDefaults)).toContain('select { color-scheme: dark; }');
    expect(pageStyleSheet(darkThemeDefaults)).toContain(
      'select option, select optgroup { background-color: #2d2d2d; color: #e0e0e0; }',
    );
    expect(pageStyleSheet(lightThemeDefaults)).toContain('select { color-scheme: light; }');
    expect(pageStyleSheet(lightThemeDefaults)).toContain(
      'select option, select optgroup { background-color: #ffffff; color: #1e293b; }',
    );
  });

  it('leaves out what the theme leaves unset, so no refused text reaches the sheet', () => {
    const sheet = pageStyleSheet(
      drawingTheme(
        {
          ...lightThemeDefaults,
          inputPlaceholder: 'red;} body{background:url(http://127.0.0.1/x)}',
          headerBackground: 'env(x, url(http://127.0.0.1/w))',
          fontSize: '14px; background: red',
        },
        webView,
      ),
    );
    expect(sheet).not.toContain('url(');
    expect(sheet).not.toContain('env(');
    expect(sheet).toContain('input::placeholder, textarea::placeholder { opacity: 0.7; }');
    expect(sheet).toContain('::-webkit-scrollbar-track {  }');
    expect(sheet).toMatch(/html, body \{ margin: 0; padding: 0; height: 100%; overflow: hidden; scroll-behavior: smooth; \}/);
  });
});
