// The theme editor in the settings detail pane: the name, the colour groups
// and typography of the draft, and three rows of Cancel / Apply / Save. Its
// own controls are drawn with the active theme; only the swatches show the
// draft.
import { Fragment, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../store/store.js';
import { CloseIcon } from '../../controls/icons.jsx';
import { IconButton } from '../../controls/IconButton.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { panelHeaderStyle, panelTitleStyle } from '../../controls/panelLooks.js';
import { readableOn } from '../../theme/contrast.js';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import { ColorField, ColorFieldStyle } from './ColorField.jsx';
import { EDITOR_SECTIONS } from './editorSections.js';
import { applyThemeDraft, saveThemeDraft, setDraftValue } from './handlers.js';

// The editor's fonts: the first is labelled from the text tables, the
// others are their own names.
export const FONT_CHOICES = [
  { label: null, value: 'system-ui, -apple-system, sans-serif' },
  { label: 'Segoe UI', value: "'Segoe UI', Tahoma, Geneva, Verdana, sans-serif" },
  { label: 'Helvetica', value: "'Helvetica Neue', Helvetica, Arial, sans-serif" },
  { label: 'Georgia', value: "'Georgia', serif" },
  { label: 'Courier New', value: "'Courier New', monospace" },
  { label: 'Times New Roman', value: "'Times New Roman', serif" },
];

// A number box's whole-number value; an emptied box gives null.
export function numberBoxValue(text) {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? null : value;
}

const shownNumber = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : '');

function Divider({ colour }) {
  return <div role="separator" style={{ borderTop: solidLine(1, colour), height: 0 }} />;
}

function controlStyle(t) {
  return {
    height: 36,
    padding: '0 8px',
    background: t.inputBackground,
    color: t.inputText,
    border: solidLine(1, t.buttonBorder),
    borderRadius: t.borderRadius,
    fontFamily: t.fontFamily,
    fontSize: t.fontSize,
  };
}

function Typography({ theme }) {
  const { t: text } = useTranslation();
  const store = useAppStore();
  const t = drawingTheme(theme);
  const fontFamily = useAppState((state) => state.themeDraft.fontFamily);
  const fontSize = useAppState((state) => state.themeDraft.fontSize);
  const borderRadius = useAppState((state) => state.themeDraft.borderRadius);
  const labelStyle = { fontSize: 13, color: t.textSecondary, fontWeight: 500, display: 'flex', flexDirection: 'column', gap: 6 };
  // A font that is none of the choices shows the first one and is kept
  // until the user picks another.
  const chosen = FONT_CHOICES.some((choice) => choice.value === fontFamily) ? fontFamily : FONT_CHOICES[0].value;
  const numberBox = (key, value, min, max, label) => (
    <label style={labelStyle}>
      {text(label)}
      <input
        type="number"
        min={min}
        max={max}
        value={shownNumber(value)}
        onChange={(event) => setDraftValue(store, key, numberBoxValue(event.target.value))}
        style={controlStyle(t)}
      />
    </label>
  );
  return (
    <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(160px, 1fr))', gap: 12 }}>
      <label style={labelStyle}>
        {text('settings.theme.font_family')}
        <select
          value={chosen}
          onChange={(event) => setDraftValue(store, 'fontFamily', event.target.value)}
          style={controlStyle(t)}
        >
          {FONT_CHOICES.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label ?? text('settings.theme.system_default')}
            </option>
          ))}
        </select>
      </label>
      {numberBox('fontSize', fontSize, 10, 20, 'settings.theme.font_size')}
      {numberBox('borderRadius', borderRadius, 0, 20, 'settings.theme.border_radius')}
    </div>
  );
}

// The save button's colours: the primary colours in the first action row,
// the success colour in the others, with the first of the theme's text
// colours that reads on it (a light success colour takes dark text).
export function saveButtonColours(t, first) {
  const background = first ? t.primaryButtonBackground : t.successColor;
  return { background, color: readableOn(background, t.primaryButtonText, t.textPrimary, t.bodyBackground) };
}

function ActionRow({ theme, first }) {
  const { t: text } = useTranslation();
  const store = useAppStore();
  const t = drawingTheme(theme);
  const editing = useAppState((state) => state.editingTheme !== null);
  const blank = useAppState((state) => state.themeDraftName.trim() === '');
  return (
    <>
      <Divider colour={t.headerBorder} />
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, flexWrap: 'wrap' }}>
        <PrimaryButton theme={theme} onClick={() => store.set({ editorModal: 'none' })}>
          Cancel
        </PrimaryButton>
        <PrimaryButton theme={theme} onClick={() => applyThemeDraft(store)}>
          Apply
        </PrimaryButton>
        <PrimaryButton
          theme={theme}
          disabled={blank}
          onClick={() => saveThemeDraft(store)}
          style={saveButtonColours(t, first)}
        >
          {text(editing ? 'settings.theme.update_theme' : 'settings.theme.save_theme')}
        </PrimaryButton>
      </div>
    </>
  );
}

// The editor's labels in the current language, looked up once per language
// rather than on every redraw (a lookup costs more than drawing the label).
function useEditorTexts() {
  const { t: text, i18n } = useTranslation();
  const language = i18n.language;
  return useMemo(() => {
    const keys = new Set(['settings.theme.opacity']);
    for (const section of EDITOR_SECTIONS) {
      if (section === 'actions') continue;
      keys.add(section.title);
      for (const [label] of section.fields ?? []) keys.add(label);
    }
    return Object.fromEntries([...keys].map((key) => [key, text(key)]));
    // Looked up again when the language changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text, language]);
}

export function ThemeEditor({ theme }) {
  const { t: text } = useTranslation();
  const texts = useEditorTexts();
  const store = useAppStore();
  const t = drawingTheme(theme);
  const editing = useAppState((state) => state.editingTheme !== null);
  const name = useAppState((state) => state.themeDraftName);
  const headingStyle = { fontWeight: 600, color: t.textPrimary };
  let actionRows = 0;
  return (
    <>
      <ColorFieldStyle />
      <div style={panelHeaderStyle(theme)}>
        <div style={panelTitleStyle}>{text(editing ? 'settings.theme.edit_theme' : 'settings.theme.new_theme')}</div>
        <IconButton theme={theme} title={text('actions.close')} aria-label={text('actions.close')} onClick={() => store.set({ editorModal: 'none' })}>
          <CloseIcon />
        </IconButton>
      </div>
      <div style={{ flex: '1 1 auto', minHeight: 0, overflowY: 'auto', padding: 14, display: 'flex', flexDirection: 'column', gap: 14 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
          <label htmlFor="theme-draft-name" style={{ flex: '0 0 140px', color: t.textPrimary, fontWeight: 500 }}>
            {text('settings.theme.theme_name')}
          </label>
          <input
            id="theme-draft-name"
            type="text"
            value={name}
            placeholder={text('settings.placeholders.theme_name')}
            onChange={(event) => store.set({ themeDraftName: event.target.value })}
            style={{ ...controlStyle(t), height: 40, flex: '1 1 auto', minWidth: 0 }}
          />
        </div>
        {EDITOR_SECTIONS.map((section, index) => {
          if (section === 'actions') {
            actionRows += 1;
            return <ActionRow key={index} theme={theme} first={actionRows === 1} />;
          }
          const title = texts[section.title];
          return (
            <Fragment key={index}>
              <Divider colour={t[section.divider ?? 'headerBorder']} />
              <section aria-label={title} style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
                <div style={headingStyle}>{title}</div>
                {section.typography ? (
                  <Typography theme={theme} />
                ) : (
                  section.fields.map(([label, key]) => (
                    <ColorField
                      key={label + key}
                      label={texts[label]}
                      colorKey={key}
                      opacityLabel={texts['settings.theme.opacity']}
                      section={section.title}
                    />
                  ))
                )}
              </section>
            </Fragment>
          );
        })}
      </div>
    </>
  );
}
