// The theme tab of the settings view: the quick start with the two presets
// and one card per saved theme (use, edit, delete). The list does not mark
// the active theme.
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../store/store.js';
import { CheckIcon, EditIcon, PlusIcon, TrashIcon } from '../../controls/icons.jsx';
import { IconButton } from '../../controls/IconButton.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { mutedText } from '../../theme/contrast.js';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import { applyCustomTheme, deleteCustomTheme, editSavedTheme, startThemeFromPreset } from './handlers.js';

// A date-time text in the web view's local date form (the text itself when
// it is no date).
export function shownDate(text) {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? String(text ?? '') : date.toLocaleDateString();
}

function cardStyle(t) {
  return {
    border: solidLine(1, t.borderColor),
    background: t.headerBackground,
    color: t.headerText,
    borderRadius: t.borderRadius,
    padding: 12,
  };
}

function SavedThemeCard({ theme, item }) {
  const { t: text } = useTranslation();
  const store = useAppStore();
  const t = drawingTheme(theme);
  const buttons = [
    [CheckIcon, 'settings.theme.use_this_theme', () => applyCustomTheme(store, item)],
    [EditIcon, 'settings.theme.edit_theme', () => editSavedTheme(store, item)],
    [TrashIcon, 'settings.theme.delete_theme', () => deleteCustomTheme(store, item.id)],
  ];
  return (
    <li data-testid="saved-theme" style={{ ...cardStyle(t), display: 'flex', alignItems: 'center', gap: 10, listStyle: 'none' }}>
      <div style={{ flex: '1 1 auto', minWidth: 0 }}>
        <div style={{ fontWeight: 600, fontSize: 14, color: t.textPrimary, overflowWrap: 'anywhere' }}>{item.name}</div>
        <div style={{ fontSize: 12, color: t.textSecondary }}>
          {text('settings.theme.created')} {shownDate(item.createdAt)}
        </div>
      </div>
      <div style={{ display: 'flex', gap: 6, flex: '0 0 auto' }}>
        {buttons.map(([Icon, tooltip, onClick]) => (
          <IconButton key={tooltip} theme={theme} title={text(tooltip)} aria-label={text(tooltip)} onClick={onClick}>
            <Icon />
          </IconButton>
        ))}
      </div>
    </li>
  );
}

export function ThemeTab({ theme }) {
  const { t: text } = useTranslation();
  const store = useAppStore();
  const t = drawingTheme(theme);
  const savedThemes = useAppState((state) => state.savedThemes);
  const presetButton = (preset, label) => (
    <PrimaryButton
      theme={theme}
      onClick={() => startThemeFromPreset(store, preset)}
      style={{ width: '100%', minWidth: 0, display: 'flex', alignItems: 'center', justifyContent: 'center', gap: 8 }}
    >
      <PlusIcon />
      {text(label)}
    </PrimaryButton>
  );
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 12, marginTop: 12 }}>
      <div>
        <h2 style={{ fontSize: 16, fontWeight: 600, color: t.textSecondary }}>{text('settings.theme.title')}</h2>
        <p style={{ fontSize: 13, color: t.textSecondary }}>{text('settings.theme.description')}</p>
      </div>
      <section aria-label={text('settings.theme.quick_start')} style={{ ...cardStyle(t), display: 'flex', flexDirection: 'column', gap: 10 }}>
        <div style={{ color: t.headerText, fontWeight: 600 }}>{text('settings.theme.quick_start')}</div>
        <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 10 }}>
          {presetButton('light', 'settings.theme.new_light_theme')}
          {presetButton('dark', 'settings.theme.new_dark_theme')}
        </div>
        <div style={{ fontSize: 12, color: t.textSecondary }}>{text('settings.theme.preset_hint')}</div>
      </section>
      {savedThemes.length === 0 ? (
        <div style={{ textAlign: 'center', color: mutedText(t), padding: 40 }}>{text('settings.theme.empty')}</div>
      ) : (
        <ul aria-label={text('settings.theme.title')} style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
          {savedThemes.map((item) => (
            <SavedThemeCard key={item.id} theme={theme} item={item} />
          ))}
        </ul>
      )}
    </div>
  );
}
