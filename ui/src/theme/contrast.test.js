import { describe, expect, it } from 'vitest';
import { contrastRatio, isDark, mutedText, parseColour, readableOn, readableOpacity } from './contrast.js';
import { darkThemeDefaults, lightThemeDefaults } from './theme.js';

describe('parseColour', () => {
  it.each([
    ['#fff', [255, 255, 255, 1]],
    ['#FFF8', [255, 255, 255, 0x88 / 255]],
    ['#2563eb', [37, 99, 235, 1]],
    ['#2563eb80', [37, 99, 235, 0x80 / 255]],
    ['rgb(1, 2, 3)', [1, 2, 3, 1]],
    ['rgba(1,2,3,0.5)', [1, 2, 3, 0.5]],
    ['rgb(100% 0% 0% / 50%)', [255, 0, 0, 0.5]],
    ['hsl(0, 100%, 50%)', [255, 0, 0, 1]],
    ['HSLA(120, 100%, 25%, 1)', [0, 127.5, 0, 1]],
    ['white', [255, 255, 255, 1]],
    ['transparent', [0, 0, 0, 0]],
  ])('%j reads as %j', (text, colour) => {
    expect(parseColour(text)).toEqual(colour);
  });

  it.each(['rebeccapurple', '#12345', 'rgb(1, 2)', 'rgb(a, b, c)', '', undefined, 12])('%j cannot be read', (text) => {
    expect(parseColour(text)).toBeUndefined();
  });
});

describe('contrast', () => {
  it.each([
    ['#000', '#fff', 21],
    ['#777777', '#ffffff', 4.48],
    // The faults this guards against: primary text on the light active
    // tint, the old error red and black body text on the dark panel.
    ['#ffffff', '#e0e7ff', 1.23],
    ['#aa0000', '#252525', 1.98],
    ['#000000', '#252525', 1.37],
  ])('%s on %s is %d:1 either way round', (a, b, ratio) => {
    expect(contrastRatio(a, b)).toBeCloseTo(ratio, 2);
    expect(contrastRatio(b, a)).toBeCloseTo(ratio, 2);
  });

  it('has no ratio for a colour it cannot read or a transparent one', () => {
    expect(contrastRatio('rebeccapurple', '#fff')).toBeUndefined();
    expect(contrastRatio('#000', 'transparent')).toBeUndefined();
  });

  it('readableOn keeps the first colour that reads, else the best, and passes over what it cannot read', () => {
    expect(readableOn('#ffffff', '#aa0000', '#dc2626')).toBe('#aa0000');
    expect(readableOn('#252525', '#aa0000', '#ff4d4d')).toBe('#ff4d4d');
    expect(readableOn('#808080', '#777777', '#888888')).toBe('#777777');
    expect(readableOn('#252525', 'nonsense', '#e0e0e0')).toBe('#e0e0e0');
    // A background that cannot be read keeps the first colour offered.
    expect(readableOn(undefined, '#aa0000', '#ff4d4d')).toBe('#aa0000');
    expect(readableOn('#252525', undefined, '#e0e0e0')).toBe('#e0e0e0');
  });

  it('muted text is the secondary colour where the muted one does not read on the panels', () => {
    expect(mutedText(lightThemeDefaults)).toBe(lightThemeDefaults.textSecondary);
    expect(mutedText(darkThemeDefaults)).toBe(darkThemeDefaults.textMuted);
  });

  it.each([
    // The folder panel's section marker, secondary text at 60 %.
    [lightThemeDefaults.textSecondary, lightThemeDefaults.panelBackground, 0.6, 1],
    [darkThemeDefaults.textSecondary, darkThemeDefaults.panelBackground, 0.6, 0.6],
    // The account button's marker, primary text at 70 %.
    [lightThemeDefaults.primaryButtonText, lightThemeDefaults.primaryButtonBackground, 0.7, 0.7],
    [darkThemeDefaults.primaryButtonText, darkThemeDefaults.primaryButtonBackground, 0.7, 1],
    ['nonsense', '#ffffff', 0.5, 0.5],
  ])('%s over %s dimmed to %s keeps opacity %s', (colour, background, opacity, kept) => {
    expect(readableOpacity(colour, background, opacity)).toBe(kept);
  });

  it('tells the dark preset from the light one by their fields', () => {
    expect(isDark(darkThemeDefaults.inputBackground)).toBe(true);
    expect(isDark(lightThemeDefaults.inputBackground)).toBe(false);
    expect(isDark('nonsense')).toBeUndefined();
  });
});
