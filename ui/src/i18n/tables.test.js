import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';
import en from './en.js';
import es from './es.js';
import i18n, { initI18n } from './index.js';

function keys(table, prefix = '') {
  return Object.entries(table).flatMap(([name, value]) =>
    typeof value === 'object' ? keys(value, `${prefix}${name}.`) : [`${prefix}${name}`],
  );
}
const text = (table, key) => key.split('.').reduce((node, name) => node?.[name], table);

// Keys that only a few screens read (the account menu without accounts, the
// settings header without an active account, the compose editor's tools,
// the permanent-delete tooltip, the narrow layout): each needs a text of its
// own in both languages, or the lookup shows the key itself.
const FEW_SCREEN_KEYS = [
  'messages.no_accounts_saved', 'nav.email', 'actions.delete_permanently', 'email.align_left',
  'email.align_center', 'email.align_right', 'email.align_justify', 'email.link_url_prompt',
  'email.remove_formatting', 'actions.saving', 'actions.saved', 'settings.account.imap',
  'settings.account.smtp', 'settings.placeholders.account_label', 'settings.account.no_accounts_short',
  'mobile.refreshing', 'mobile.ai_powered_features', 'settings.ai.openai_mobile_warning',
  'settings.placeholders.ollama_model_short',
];
// The only texts that read the same in both languages.
const SAME_IN_BOTH = ['app.name', 'nav.spam', 'actions.spam', 'email.cc', 'settings.account.tls', 'mobile.caps_on', 'mobile.caps_off'];

describe('text tables', () => {
  it('hold the same keys in English and Spanish, every value a text: the 349 the screens read and the product name', () => {
    expect(keys(es).sort()).toEqual(keys(en).sort());
    expect(keys(en).filter((key) => key !== 'app.name')).toHaveLength(349);
    for (const table of [en, es]) {
      for (const key of keys(table)) expect(typeof text(table, key), key).toBe('string');
    }
  });

  it('translate every text into Spanish except the seven that are the same in both', () => {
    const same = keys(en).filter((key) => text(en, key) === text(es, key));
    expect(same.sort()).toEqual([...SAME_IN_BOTH].sort());
  });

  it('give the keys that only a few screens read a text in both languages', () => {
    for (const key of FEW_SCREEN_KEYS) {
      expect(typeof text(en, key), key).toBe('string');
      expect(typeof text(es, key), key).toBe('string');
      expect(text(en, key), key).not.toBe(key);
    }
  });

  it.each([
    ['settings.language', 'Idioma'],
    ['settings.english', 'Inglés'],
    ['settings.spanish', 'Español'],
    ['settings.tabs.accounts', 'Cuentas'],
    ['settings.tabs.theme', 'Tema'],
    ['settings.tabs.ai', 'Asistente de IA'],
    ['settings.tabs.sorting', 'Reglas de clasificación de IA'],
    ['settings.tabs.vendors', 'Proveedores'],
    ['nav.settings', 'Configuración'],
    ['actions.back_to', 'Volver a'],
    ['actions.sync_now', 'Sincronizar dispositivos ahora'],
    ['actions.syncing', 'Sincronizando...'],
    ['account.delete_confirm', '¿Está seguro de que desea eliminar esta cuenta? Esto eliminará todos los datos de la cuenta de la base de datos.'],
    ['account.delete_checkbox', 'Confirmo la eliminación de todos los registros de la cuenta de la base de datos'],
    ['delete.permanent_title', '¿Eliminar permanentemente?'],
    ['delete.cannot_be_undone', 'Esta acción no se puede deshacer.'],
    ['settings.placeholders.signature', 'Saludos,\nSu nombre'],
    ['folders.auto_delete', 'Eliminar automáticamente después de {{count}} día(s)'],
    ['delete.permanent_message', '¿Eliminar permanentemente {{count}} mensaje(s)?'],
  ])('Spanish %s reads %j', (key, expected) => {
    expect(text(es, key)).toBe(expected);
  });

  it('every literal key the page gives to t() is in the English table', () => {
    const srcDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
    const files = readdirSync(srcDir, { recursive: true })
      .map(String)
      .filter((file) => /\.(js|jsx)$/.test(file) && !/\.test\.|^test\//.test(file));
    const literal = /\bt\(\s*['"]([^'"]+)['"]/g;
    const used = new Set();
    for (const file of files) {
      for (const match of readFileSync(path.join(srcDir, file), 'utf8').matchAll(literal)) used.add(match[1]);
    }
    // Keys held in tables of keys (the settings tabs) are given to t() too.
    for (const match of readFileSync(path.join(srcDir, 'frame', 'SettingsView.jsx'), 'utf8').matchAll(/label: '([^']+)'/g)) {
      used.add(match[1]);
    }
    expect(used.size).toBeGreaterThan(20);
    const unknown = [...used].filter((key) => text(en, key) === undefined);
    expect(unknown).toEqual([]);
  });
});

describe('lookup', () => {
  initI18n();
  afterAll(() => i18n.changeLanguage('en'));

  it.each([
    ['en', 'folders.auto_delete', { count: 7 }, 'Auto-delete after 7 day(s)'],
    ['en', 'delete.permanent_message', { count: 1 }, 'Permanently delete 1 message(s)?'],
    ['es', 'delete.permanent_message', { count: 3 }, '¿Eliminar permanentemente 3 mensaje(s)?'],
    ['es', 'settings.theme.invalid_colour', { field: 'Encabezado › Borde', value: '#zzzzzz' }, 'Encabezado › Borde: «#zzzzzz» no es un color. Use #rrggbb, o #rrggbbaa para un color con opacidad.'],
    ['en', 'nav.email', undefined, 'Email'],
    ['es', 'messages.no_accounts_saved', undefined, 'No hay cuentas guardadas'],
    // A key no table holds shows as itself.
    ['es', 'nav.no_such_key', undefined, 'nav.no_such_key'],
    // A language without a table falls back to English.
    ['fr', 'settings.tabs.accounts', undefined, 'Accounts'],
    // Values are inserted as given; the renderer escapes them when drawing.
    ['en', 'folders.auto_delete', { count: '<b>' }, 'Auto-delete after <b> day(s)'],
  ])('in %s, %s with %j reads %j', async (language, key, values, expected) => {
    await i18n.changeLanguage(language);
    expect(i18n.t(key, values)).toBe(expected);
  });
});
