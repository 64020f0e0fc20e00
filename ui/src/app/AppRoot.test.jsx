import { afterEach, describe, expect, it } from 'vitest';
import { installBridge } from '../bridge/index.js';
import { createMockBridge } from '../bridge/mock.js';
import i18n, { initI18n } from '../i18n/index.js';
import { render, settle } from '../test/render.js';
import { AppRoot } from './AppRoot.jsx';

initI18n();

async function start(languageGet) {
  installBridge(createMockBridge({ languageGet }));
  const view = await render(<AppRoot />);
  await settle();
  return view;
}

describe('AppRoot', () => {
  let view;
  afterEach(async () => {
    await view.unmount();
    await i18n.changeLanguage('en');
  });

  it.each([
    ['en', 'Language: English', 'en'],
    ['es', 'Idioma: Español', 'es'],
    // A code without a table is still applied; its texts fall back to English.
    ['de', 'Language: de', 'de'],
  ])('draws the stored language %s in that language', async (code, text, language) => {
    view = await start(() => code);
    expect(view.container.querySelector('[data-testid="language-answer"]').textContent).toBe(text);
    expect(i18n.language).toBe(language);
  });

  it.each([
    ['an empty answer', () => ''],
    ['a rejection', () => Promise.reject('DB open failed: disk I/O error')],
  ])('stays English and draws nothing after %s', async (_, languageGet) => {
    view = await start(languageGet);
    expect(view.container.querySelector('[data-testid="language-answer"]')).toBeNull();
    expect(view.container.querySelector('img[alt="Vantaro"]')).not.toBeNull();
    expect(i18n.language).toBe('en');
  });
});
