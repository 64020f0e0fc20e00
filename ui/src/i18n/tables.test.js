import { describe, expect, it } from 'vitest';
import en from './en.js';
import es from './es.js';

function keys(table, prefix = '') {
  return Object.entries(table).flatMap(([name, value]) =>
    typeof value === 'object' ? keys(value, `${prefix}${name}.`) : [`${prefix}${name}`],
  );
}

describe('text tables', () => {
  it('hold the same keys in English and Spanish, every value a text', () => {
    expect(keys(es).sort()).toEqual(keys(en).sort());
    for (const table of [en, es]) {
      for (const key of keys(table)) {
        const value = key.split('.').reduce((node, name) => node[name], table);
        expect(typeof value, key).toBe('string');
      }
    }
  });
});
