// The narrow layout's drawer: accounts, the virtual folders (by label, then
// "Unsorted" for the inbox) and Settings. A tap on the backdrop or Escape
// closes it.
import { useEffect, useMemo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { SettingsIcon } from '../controls/icons.jsx';
import { readableOn } from '../theme/contrast.js';
import { solidLine } from '../theme/drawingTheme.js';
import { buttonColours } from './settings/looks.js';
import { isEscapeKey } from '../controls/dialogFocus.js';

export function sortedFolderEntries(virtualFolders, unsortedLabel) {
  const entries = [...(virtualFolders ?? [])]
    .sort((a, b) => String(a?.label ?? '').localeCompare(String(b?.label ?? '')))
    .map((folder) => ({ value: folder.value, label: folder.label }));
  return [...entries, { value: 'INBOX', label: unsortedLabel }];
}

function Card({ theme: th, heading, children }) {
  return (
    <section
      style={{
        background: th.panelBackground,
        border: solidLine(1, th.panelBorder),
        borderRadius: th.borderRadius,
        padding: 8,
        margin: '12px 12px 0',
      }}
    >
      <h3 style={{ fontSize: 13, textTransform: 'uppercase', color: th.textSecondary, padding: '4px 8px 8px' }}>{heading}</h3>
      {children}
    </section>
  );
}

function ChoiceButton({ theme: th, chosen, onClick, children }) {
  return (
    <button
      type="button"
      aria-pressed={chosen}
      onClick={onClick}
      style={{
        display: 'block',
        width: '100%',
        textAlign: 'left',
        fontSize: 15,
        padding: '10px 12px',
        border: 'none',
        borderRadius: th.borderRadius,
        background: chosen ? th.accent : 'transparent',
        // White on the accent, or the theme's background colour where
        // white does not read on it (the dark preset's light accent).
        color: chosen ? readableOn(th.accent, '#fff', th.bodyBackground) : th.textSecondary,
        cursor: 'pointer',
      }}
    >
      {children}
    </button>
  );
}

export function MobileDrawer({
  theme: th,
  accounts,
  activeAccountId,
  virtualFolders,
  virtualFolder,
  onClose,
  onAccount,
  onFolder,
  onSettings,
  menuLabel,
}) {
  const { t } = useTranslation();
  const panel = useRef(null);
  const unsorted = t('folders.unsorted');
  const folders = useMemo(() => sortedFolderEntries(virtualFolders, unsorted), [virtualFolders, unsorted]);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const onKey = (event) => {
      if (isEscapeKey(event)) close.current();
    };
    document.addEventListener('keydown', onKey);
    panel.current?.focus();
    return () => document.removeEventListener('keydown', onKey);
  }, []);
  return (
    <>
      <div
        data-testid="mobile-drawer-backdrop"
        onClick={onClose}
        style={{ position: 'fixed', inset: 0, background: 'rgba(0,0,0,0.5)', zIndex: 999 }}
      />
      <div
        ref={panel}
        role="dialog"
        aria-label={menuLabel}
        tabIndex={-1}
        style={{
          position: 'fixed',
          top: 0,
          bottom: 0,
          left: 0,
          width: 'min(80%, 320px)',
          background: th.panelBackground,
          zIndex: 1000,
          overflowY: 'auto',
          boxShadow: '2px 0 8px rgba(0,0,0,0.2)',
          paddingBottom: 16,
        }}
      >
        <div style={{ background: th.panelHeaderBackground, padding: 16 }}>
          <h2 style={{ fontSize: 20, color: th.textSecondary, fontWeight: 600 }}>{t('mobile.menu')}</h2>
        </div>
        <Card theme={th} heading={t('settings.tabs.accounts')}>
          {(accounts ?? []).map((account) => (
            <ChoiceButton key={account.id} theme={th} chosen={account.id === activeAccountId} onClick={() => onAccount(account.id)}>
              {account.label}
            </ChoiceButton>
          ))}
        </Card>
        <Card theme={th} heading={t('folders.title')}>
          {folders.map((folder, index) => (
            <ChoiceButton key={index} theme={th} chosen={folder.value === virtualFolder} onClick={() => onFolder(folder.value)}>
              {folder.label}
            </ChoiceButton>
          ))}
        </Card>
        <div style={{ padding: '12px 12px 0' }}>
          <button
            type="button"
            onClick={onSettings}
            style={{
              display: 'flex',
              alignItems: 'center',
              gap: 8,
              width: '100%',
              padding: '10px 12px',
              ...buttonColours(th),
              fontSize: 15,
              fontWeight: 500,
              cursor: 'pointer',
            }}
          >
            <SettingsIcon />
            {t('nav.settings')}
          </button>
        </div>
      </div>
    </>
  );
}
