// The text tables registered with the translation library: English and
// Spanish, one namespace each. The page starts in English and then applies
// the stored language.
import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import en from './en.js';
import es from './es.js';

export const resources = {
  en: { translation: en },
  es: { translation: es },
};

export function initI18n() {
  return i18n.use(initReactI18next).init({
    resources,
    lng: 'en',
    fallbackLng: 'en',
    initAsync: false,
    showSupportNotice: false,
    // React escapes text when it draws it.
    interpolation: { escapeValue: false },
  });
}

export default i18n;
