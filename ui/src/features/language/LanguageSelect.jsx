// The interface language select at the top of the settings view. It shows
// the translation library's current language; a code without a table shows
// the first option.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { drawingTheme } from '../../theme/drawingTheme.js';
import { chooseLanguage } from './applyStoredLanguage.js';

export function LanguageSelect({ theme }) {
  const { t, i18n } = useTranslation();
  const id = useId();
  const th = drawingTheme(theme);
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginBottom: 16 }}>
      <label htmlFor={id} style={{ fontSize: 13, color: th.textSecondary, whiteSpace: 'nowrap', marginBottom: 6 }}>
        {t('settings.language')}
      </label>
      <select
        id={id}
        value={i18n.language}
        onChange={(event) => {
          chooseLanguage(event.target.value);
        }}
        style={{
          borderRadius: th.borderRadius,
          color: th.primaryButtonText,
          background: th.primaryButtonBackground,
          fontSize: 14,
        }}
      >
        <option value="en">{t('settings.english')}</option>
        <option value="es">{t('settings.spanish')}</option>
      </select>
    </div>
  );
}
