// Applies the stored interface language once the back end has answered;
// an empty answer or a rejection leaves the page in English, silently. A
// code without a table is still applied (its texts fall back to English).
import { languageGet, languageSet } from '../../api/commands.js';
import i18n from '../../i18n/index.js';

export async function applyStoredLanguage() {
  let code;
  try {
    code = await languageGet();
  } catch {
    return;
  }
  if (typeof code !== 'string' || code === '') return;
  await i18n.changeLanguage(code);
}

// The language select's change: switch first (everything redraws in the new
// language), then store the choice; a failure to store is not shown.
export async function chooseLanguage(code) {
  await i18n.changeLanguage(code);
  try {
    await languageSet(code);
  } catch {
    // The page stays in the chosen language for this run.
  }
}
