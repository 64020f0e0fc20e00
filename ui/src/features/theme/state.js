// Fields of the themes: the active theme starts as the light preset and is
// only ever replaced as a whole.
import { registerState } from '../../store/store.js';
import { lightThemeDefaults } from '../../theme/theme.js';

export function themeDefaults() {
  return {
    activeTheme: lightThemeDefaults,
    savedThemes: [],
    editingTheme: null,
    themeDraft: lightThemeDefaults,
    themeDraftName: '',
    // The colour field whose value stopped the last Save or Apply
    // ({section, label, key, value}), or null.
    themeRefusal: null,
  };
}

registerState({ defaults: themeDefaults });
