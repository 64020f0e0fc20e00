// The text keys the narrow views read: each stands in both tables, so no
// screen of the layout shows a key instead of a word.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import en from '../i18n/en.js';
import es from '../i18n/es.js';
import { SETTINGS_TAB_KEYS } from './navigation.js';
import { SETTINGS_ENTRIES } from './settings/SettingsMenu.jsx';

const text = (table, key) => key.split('.').reduce((node, name) => node?.[name], table);

function sources(directory) {
  return readdirSync(directory, { withFileTypes: true }).flatMap((entry) => {
    const file = path.join(directory, entry.name);
    if (entry.isDirectory()) return sources(file);
    return /\.jsx?$/.test(entry.name) && !entry.name.includes('.test.') ? [file] : [];
  });
}

function keysRead() {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const keys = new Set();
  for (const file of sources(here)) {
    for (const match of readFileSync(file, 'utf8').matchAll(/\bt\('([a-z_.]+)'\)/g)) keys.add(match[1]);
  }
  for (const key of Object.values(SETTINGS_TAB_KEYS)) keys.add(key);
  for (const entry of SETTINGS_ENTRIES) keys.add(entry.label).add(entry.description);
  return [...keys].sort();
}

describe('narrow layout texts', () => {
  it('finds every key it reads in both tables', () => {
    const keys = keysRead();
    expect(keys).toEqual(expect.arrayContaining(['mobile.refreshing', 'settings.account.imap', 'actions.saving']));
    for (const key of keys) {
      expect(typeof text(en, key), `en ${key}`).toBe('string');
      expect(typeof text(es, key), `es ${key}`).toBe('string');
    }
  });

  it('says yesterday in Spanish as "Ayer"', () => {
    expect(text(es, 'mobile.yesterday')).toBe('Ayer');
    expect(text(en, 'mobile.yesterday')).toBe('Yesterday');
  });
});
