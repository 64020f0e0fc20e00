import { describe, expect, it } from 'vitest';
import {
  alphaDigits,
  expandShortHex,
  pickedValue,
  readColour,
  settleOpacityText,
  swatchValue,
  typedHexValue,
  withOpacity,
} from './colour.js';

describe('opacity to alpha digits', () => {
  it.each([
    [0, '00'],
    [40, '66'],
    [50, '80'],
    [100, 'ff'],
    [1, '03'],
  ])('%i gives %s', (opacity, digits) => {
    expect(alphaDigits(opacity)).toBe(digits);
  });

  it('reads every opacity 0..100 back unchanged', () => {
    for (let opacity = 0; opacity <= 100; opacity += 1) {
      expect(readColour(`#2563eb${alphaDigits(opacity)}`).opacity, String(opacity)).toBe(opacity);
    }
  });
});

describe('short hex forms', () => {
  it.each([
    ['#abc', '#aabbcc'],
    ['#abcd', '#aabbccdd'],
    ['#zzz', '#zzzzzz'],
    ['#2563eb', '#2563eb'],
    ['abc', 'abc'],
    ['', ''],
  ])('%j becomes %j', (text, expanded) => {
    expect(expandShortHex(text)).toBe(expanded);
  });
});

describe('reading a stored colour', () => {
  it.each([
    ['#2563eb80', '#2563eb', 50],
    ['#2563eb', '#2563eb', 100],
    ['#abc', '#aabbcc', 100],
    ['#abcd', '#aabbcc', 87],
    ['rgba(10, 20, 30, 0.5)', '#0a141e', 50],
    ['rgb(255,0,16)', '#ff0010', 100],
    ['rgba(1,2,3,.25)', '#010203', 25],
    ['rgb(1 2 3)', '#000000', 100],
    ['#12345', '#000000', 100],
    ['red', '#000000', 100],
    ['', '#000000', 100],
    [null, '#000000', 100],
    [undefined, '#000000', 100],
    [12, '#000000', 100],
  ])('%j shows %s at %i', (value, hex, opacity) => {
    expect(readColour(value)).toEqual({ hex, opacity });
  });
});

describe('the three writes', () => {
  it.each([
    // The picker: the field's opacity text, empty counting as 100.
    ['picker', () => pickedValue('#112233', '40'), '#11223366'],
    ['picker', () => pickedValue('#112233', '100'), '#112233'],
    ['picker', () => pickedValue('#112233', ''), '#112233'],
    ['picker', () => pickedValue('#112233', '0'), '#11223300'],
    // The hex box: short forms expanded, a 7-character text takes the
    // field's opacity, anything else is stored as typed.
    ['hex box', () => typedHexValue('#abc', '100'), '#aabbcc'],
    ['hex box', () => typedHexValue('#abc', '50'), '#aabbcc80'],
    ['hex box', () => typedHexValue('#abcd', '50'), '#aabbccdd'],
    ['hex box', () => typedHexValue('#abcd', '100'), '#aabbccdd'],
    ['hex box', () => typedHexValue('#12345678', '50'), '#12345678'],
    ['hex box', () => typedHexValue('tomato', '50'), 'tomato'],
    ['hex box', () => typedHexValue('', '50'), ''],
    // The opacity box on blur, from the shown hex.
    ['opacity box', () => withOpacity('#2563eb', settleOpacityText('50')), '#2563eb80'],
    ['opacity box', () => withOpacity('#2563eb', settleOpacityText('')), '#2563eb'],
    ['opacity box', () => withOpacity('#2563eb', settleOpacityText('150')), '#2563eb'],
    ['opacity box', () => withOpacity('#2563eb', settleOpacityText('-5')), '#2563eb00'],
    ['opacity box', () => withOpacity('#2563eb', settleOpacityText('abc')), '#2563eb00'],
  ])('%s stores the right text (%#)', (_control, write, stored) => {
    expect(write()).toBe(stored);
  });

  it('the opacity box settles its text to a number in 0..100', () => {
    expect(['', '150', '-5', 'x', '42.7', '7'].map(settleOpacityText)).toEqual([100, 100, 0, 0, 42, 7]);
  });

  it('the swatch shows a hex value itself, anything else by its hex', () => {
    expect(swatchValue('#abc', '#aabbcc')).toBe('#abc');
    expect(swatchValue('rgba(10, 20, 30, 0.5)', '#0a141e')).toBe('#0a141e');
    expect(swatchValue(null, '#000000')).toBe('#000000');
  });
});
