// The theme editor's groups of colour fields, in order, each field as
// [label key, theme key]; "actions" marks a row of the three buttons.
export const EDITOR_SECTIONS = [
  { title: 'settings.theme.background', fields: [['settings.theme.body', 'bodyBackground'], ['settings.theme.body_text', 'bodyText']] },
  {
    title: 'settings.theme.header',
    fields: [['settings.theme.background', 'headerBackground'], ['settings.theme.border', 'headerBorder'], ['settings.theme.text', 'headerText']],
  },
  {
    title: 'settings.theme.text',
    fields: [['settings.theme.primary', 'textPrimary'], ['settings.theme.secondary', 'textSecondary'], ['settings.theme.muted', 'textMuted']],
  },
  'actions',
  {
    title: 'settings.theme.primary_buttons',
    fields: [
      ['settings.theme.background', 'primaryButtonBackground'],
      ['settings.theme.active_background', 'activeBackground'],
      ['settings.theme.hover', 'primaryButtonHover'],
      ['settings.theme.text', 'primaryButtonText'],
    ],
  },
  {
    title: 'settings.theme.icon_buttons',
    fields: [
      ['settings.theme.background', 'buttonBackground'],
      ['settings.theme.active_background', 'activeBackground'],
      ['settings.theme.hover_background', 'buttonHoverBackground'],
      ['settings.theme.border', 'buttonBorder'],
      ['settings.theme.text', 'buttonText'],
    ],
  },
  'actions',
  {
    title: 'settings.theme.input_fields',
    fields: [
      ['settings.theme.input_background', 'inputBackground'],
      ['settings.theme.input_text', 'inputText'],
      ['settings.theme.input_placeholder', 'inputPlaceholder'],
    ],
  },
  {
    title: 'settings.theme.panels',
    divider: 'borderColor',
    fields: [
      ['settings.theme.background', 'panelBackground'],
      ['settings.theme.border', 'panelBorder'],
      ['settings.theme.header_background', 'panelHeaderBackground'],
      ['settings.theme.header_border', 'panelHeaderBorder'],
      ['settings.theme.header_text', 'panelHeaderText'],
    ],
  },
  {
    title: 'settings.theme.special_colors',
    fields: [
      ['settings.theme.link', 'linkColor'],
      ['settings.theme.success', 'successColor'],
      ['settings.theme.danger', 'dangerColor'],
      ['settings.theme.accent', 'accent'],
    ],
  },
  { title: 'settings.theme.splitters', fields: [['settings.theme.background', 'splitterBackground'], ['settings.theme.hover', 'splitterHover']] },
  { title: 'settings.theme.typography', typography: true },
  'actions',
];

// The colour fields in the editor's order, each with the title of its
// group: {section, label, key}.
export const EDITOR_COLOUR_FIELDS = Object.freeze(
  EDITOR_SECTIONS.flatMap((section) =>
    section === 'actions' ? [] : (section.fields ?? []).map(([label, key]) => ({ section: section.title, label, key })),
  ),
);
