// The narrow layout's top bar: ☰ (the drawer) and the search field in the
// list, ← (back) and the view's title elsewhere.
import { useTranslation } from 'react-i18next';
import { solidLine } from '../theme/drawingTheme.js';
import { SETTINGS_TAB_KEYS } from './navigation.js';

export function TopBar({ theme: th, view, settingsTab, editingLabel, search, onSearch, onMenu, onBack, menuButtonRef, drawerOpen }) {
  const { t } = useTranslation();
  const inList = view === 'list';
  let title = '';
  if (view === 'message') title = t('mobile.message');
  else if (view === 'settings') title = t('nav.settings');
  else if (view === 'settings-detail') title = t(SETTINGS_TAB_KEYS[settingsTab] ?? SETTINGS_TAB_KEYS.accounts);
  else if (view === 'account-edit') {
    title = t('settings.account.edit_account') + (editingLabel !== null ? `: ${editingLabel}` : '');
  }
  const glyphButton = {
    border: 'none',
    background: 'transparent',
    fontSize: 24,
    lineHeight: 1,
    padding: 8,
    color: th.headerText,
    cursor: 'pointer',
    flex: '0 0 auto',
  };
  return (
    <header
      style={{
        height: 56,
        flex: '0 0 auto',
        display: 'flex',
        alignItems: 'center',
        gap: 12,
        padding: '0 16px',
        background: th.headerBackground,
        borderBottom: solidLine(1, th.headerBorder),
      }}
    >
      {inList ? (
        <button
          type="button"
          ref={menuButtonRef}
          aria-label={t('mobile.menu')}
          aria-expanded={drawerOpen}
          onClick={onMenu}
          style={glyphButton}
        >
          ☰
        </button>
      ) : (
        <button type="button" onClick={onBack} style={glyphButton}>
          ←
        </button>
      )}
      {inList ? (
        <input
          type="search"
          value={search}
          onChange={(event) => onSearch(event.target.value)}
          placeholder={t('mobile.search_messages')}
          aria-label={t('mobile.search_messages')}
          style={{
            flex: '1 1 auto',
            minWidth: 0,
            padding: '8px 12px',
            borderRadius: 20,
            fontSize: 15,
            background: th.inputBackground,
            color: th.inputText,
          }}
        />
      ) : (
        <h1 style={{ fontSize: 18, fontWeight: 600, color: th.headerText, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          {title}
        </h1>
      )}
    </header>
  );
}
