// The three columns of the settings view: the tab navigation, the open
// tab's panel (the language select above the tab's content) and the editor
// pane, which shows the details text while no editor is open.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../store/store.js';
import { BuildingIcon, FilterIcon, LayersIcon, PaletteIcon, UserIcon } from '../controls/icons.jsx';
import { PrimaryButton } from '../controls/PrimaryButton.jsx';
import { AccountEditor } from '../features/accounts/AccountEditor.jsx';
import { AccountsTab } from '../features/accounts/AccountsTab.jsx';
import { AiTab } from '../features/ai/AiTab.jsx';
import { LanguageSelect } from '../features/language/LanguageSelect.jsx';
import { SortingRuleEditor } from '../features/rules/SortingRuleEditor.jsx';
import { SortingTab } from '../features/rules/SortingTab.jsx';
import { SyncNowBlock } from '../features/sync/SyncNowBlock.jsx';
import { ThemeEditor } from '../features/theme/ThemeEditor.jsx';
import { ThemeTab } from '../features/theme/ThemeTab.jsx';
import { VendorEditor } from '../features/vendors/VendorEditor.jsx';
import { VendorsTab } from '../features/vendors/VendorsTab.jsx';
import { drawingTheme } from '../theme/drawingTheme.js';
import { Panel } from './Panel.jsx';

export const SETTINGS_TABS = [
  { value: 'accounts', icon: UserIcon, label: 'settings.tabs.accounts', weight: 600, content: AccountsTab },
  { value: 'theme', icon: PaletteIcon, label: 'settings.tabs.theme', weight: 400, content: ThemeTab },
  { value: 'ai', icon: LayersIcon, label: 'settings.tabs.ai', weight: 400, content: AiTab },
  { value: 'sorting', icon: FilterIcon, label: 'settings.tabs.sorting', weight: 400, content: SortingTab },
  { value: 'vendors', icon: BuildingIcon, label: 'settings.tabs.vendors', weight: 400, content: VendorsTab },
];

// The editor each `editorModal` value shows in the editor pane.
const EDITORS = {
  account: AccountEditor,
  vendor: VendorEditor,
  'sorting-rule': SortingRuleEditor,
  theme: ThemeEditor,
};

export const SettingsNav = memo(function SettingsNav({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const settingsTab = useAppState((state) => state.settingsTab);
  return (
    // The navigation's own title reads "Settings" in every language.
    <Panel theme={theme} title="Settings" testId="settings-nav">
      <nav style={{ padding: 10, display: 'flex', flexDirection: 'column', gap: 8 }}>
        {SETTINGS_TABS.map(({ value, icon: Icon, label, weight }) => {
          const active = value === settingsTab;
          return (
            <PrimaryButton
              key={value}
              theme={theme}
              active={active}
              aria-pressed={active}
              onClick={() => store.set({ settingsTab: value })}
              style={{
                width: '100%',
                height: 44,
                display: 'flex',
                alignItems: 'center',
                justifyContent: 'flex-start',
                gap: 10,
                fontWeight: active ? 700 : weight,
              }}
            >
              <Icon />
              {t(label)}
            </PrimaryButton>
          );
        })}
        <SyncNowBlock theme={theme} />
      </nav>
    </Panel>
  );
});

export const SettingsTabPanel = memo(function SettingsTabPanel({ theme }) {
  const { t } = useTranslation();
  const settingsTab = useAppState((state) => state.settingsTab);
  const tab = SETTINGS_TABS.find((entry) => entry.value === settingsTab);
  const Content = tab?.content;
  return (
    <Panel theme={theme} title={tab ? t(tab.label) : ''} testId="settings-tab-panel">
      {/* A column, so a tab that fills the rest (the vendor list, which
          scrolls by itself) ends at the panel's bottom edge. */}
      <div style={{ padding: 12, overflowY: 'auto', flex: '1 1 auto', minHeight: 0, display: 'flex', flexDirection: 'column' }}>
        <LanguageSelect theme={theme} />
        {Content ? <Content theme={theme} /> : null}
      </div>
    </Panel>
  );
});

export function DetailsPanel({ theme }) {
  const { t } = useTranslation();
  const th = drawingTheme(theme);
  return (
    <Panel theme={theme} title={t('settings.details.title')} testId="details-panel">
      <div style={{ padding: 12, color: th.textSecondary }}>{t('settings.details.empty')}</div>
    </Panel>
  );
}

export const SettingsEditorPane = memo(function SettingsEditorPane({ theme }) {
  const editorModal = useAppState((state) => state.editorModal);
  const Editor = EDITORS[editorModal];
  if (!Editor) return <DetailsPanel theme={theme} />;
  return (
    <Panel theme={theme} testId="editor-pane">
      <Editor theme={theme} />
    </Panel>
  );
});
