// The narrow settings menu: accounts, theme, AI and sorting.
import { useTranslation } from 'react-i18next';
import { solidLine } from '../../theme/drawingTheme.js';
import { ChevronRightIcon, DividedCircleIcon, DottedListIcon, HeadShouldersIcon, TextSquareIcon } from '../icons.jsx';
import { viewLook } from './looks.js';

export const SETTINGS_ENTRIES = [
  { tab: 'accounts', label: 'settings.tabs.accounts', description: 'mobile.manage_email_accounts', Icon: HeadShouldersIcon },
  { tab: 'theme', label: 'settings.tabs.theme', description: 'mobile.apply_saved_themes', Icon: DividedCircleIcon },
  { tab: 'ai', label: 'settings.tabs.ai', description: 'mobile.configure_ai', Icon: TextSquareIcon },
  { tab: 'sorting', label: 'settings.tabs.sorting', description: 'mobile.auto_sort_mail', Icon: DottedListIcon },
];

export function SettingsMenu({ theme: th, onChoose }) {
  const { t } = useTranslation();
  return (
    <div style={viewLook(th)}>
      {SETTINGS_ENTRIES.map(({ tab, label, description, Icon }) => (
        <button
          key={tab}
          type="button"
          onClick={() => onChoose(tab)}
          style={{
            display: 'flex',
            alignItems: 'center',
            gap: 14,
            width: '100%',
            textAlign: 'left',
            padding: '14px 16px',
            marginBottom: 8,
            background: th.panelBackground,
            border: solidLine(1, th.panelBorder),
            borderRadius: th.borderRadius,
            color: th.textSecondary,
            cursor: 'pointer',
          }}
        >
          <Icon />
          <span style={{ flex: '1 1 auto', minWidth: 0, display: 'flex', flexDirection: 'column', gap: 2 }}>
            <span style={{ fontSize: 16, fontWeight: 600 }}>{t(label)}</span>
            <span style={{ fontSize: 13 }}>{t(description)}</span>
          </span>
          <ChevronRightIcon />
        </button>
      ))}
    </div>
  );
}
