// The application root. For now it draws the title bar and, once the back
// end has answered languageGet, the stored language in a fixed place, in
// that language.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { languageGet } from '../api/commands.js';
import { TitleBar } from '../frame/TitleBar.jsx';
import { lightThemeDefaults } from '../theme/theme.js';

const LANGUAGE_NAMES = { en: 'settings.english', es: 'settings.spanish' };

function pageStyle(theme) {
  return `
*, *::before, *::after { margin: 0; padding: 0; box-sizing: border-box; }
html, body { margin: 0; padding: 0; height: 100%; overflow: hidden; font-size: ${theme.fontSize}px; }
`;
}

export function LanguageAnswer({ code, theme }) {
  const { t } = useTranslation();
  const name = LANGUAGE_NAMES[code] ? t(LANGUAGE_NAMES[code]) : code;
  return (
    <div
      data-testid="language-answer"
      style={{ position: 'absolute', left: 24, top: 56, fontSize: 20, color: theme.textPrimary }}
    >
      {t('settings.language')}: {name}
    </div>
  );
}

export function AppRoot() {
  const [activeTheme] = useState(lightThemeDefaults);
  const [storedLanguage, setStoredLanguage] = useState(null);
  const { i18n } = useTranslation();

  useEffect(() => {
    document.documentElement.style.background = activeTheme.bodyBackground;
    document.body.style.background = activeTheme.bodyBackground;
  }, [activeTheme.bodyBackground]);

  // The stored language is applied once at start; an empty answer or a
  // rejection leaves the page in English and shows nothing.
  useEffect(() => {
    let current = true;
    languageGet()
      .then(async (code) => {
        if (typeof code !== 'string' || code === '') return;
        await i18n.changeLanguage(code);
        if (current) setStoredLanguage(code);
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [i18n]);

  return (
    <div
      style={{
        height: '100vh',
        display: 'flex',
        flexDirection: 'column',
        fontFamily: activeTheme.fontFamily,
        background: activeTheme.bodyBackground,
      }}
    >
      <style>{pageStyle(activeTheme)}</style>
      <TitleBar theme={activeTheme} />
      {storedLanguage !== null && <LanguageAnswer code={storedLanguage} theme={activeTheme} />}
    </div>
  );
}
