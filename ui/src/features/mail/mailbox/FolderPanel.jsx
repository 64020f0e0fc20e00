// The folder panel of the mail view: check-new and re-run sorting, the
// virtual folders with their unread counts, the "Server" list of the
// account's mailboxes, and the way into the folder manager.
import { memo, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../../store/store.js';
import { DownloadIcon, RefreshIcon } from '../../../controls/icons.jsx';
import { IconButton } from '../../../controls/IconButton.jsx';
import { PrimaryButton } from '../../../controls/PrimaryButton.jsx';
import { panelHeaderStyle, panelTitleStyle } from '../../../controls/panelLooks.js';
import { readableOpacity } from '../../../theme/contrast.js';
import { drawingTheme, solidLine } from '../../../theme/drawingTheme.js';
import { openFolderManager, selectShownFolderOptions } from '../folders/index.js';
import { chooseFolder, chooseServerMailbox, refreshHeaders, rerunSorting, selectUnreadByFolder } from './index.js';

// The grey rows of the "Server" list while no mailbox has been listed.
const PLACEHOLDER_MAILBOXES = ['nav.inbox', 'nav.sent', 'nav.categories', 'nav.drafts', 'nav.trash', 'nav.spam'];
const SEPARATOR = '#eee';

const rowButton = {
  width: '100%',
  display: 'flex',
  alignItems: 'center',
  gap: 8,
  padding: '8px 10px',
  border: 'none',
  textAlign: 'left',
  cursor: 'pointer',
  font: 'inherit',
};

function UnreadBadge({ count, theme }) {
  const t = drawingTheme(theme);
  if (!(count > 0)) return null;
  return (
    <span
      title="Unread emails"
      style={{
        fontSize: 11,
        fontWeight: 700,
        background: t.buttonBackground ?? t.panelBackground,
        color: t.buttonText,
        border: solidLine(1, t.buttonBorder),
        borderRadius: t.borderRadius,
        minWidth: 20,
        padding: '0 5px',
        textAlign: 'center',
        flex: '0 0 auto',
      }}
    >
      {count}
    </span>
  );
}

function FolderRow({ label, count, selected, onChoose, theme }) {
  const t = drawingTheme(theme);
  return (
    <button
      type="button"
      aria-current={selected ? 'true' : undefined}
      onClick={onChoose}
      style={{
        ...rowButton,
        color: selected ? t.buttonText : t.textSecondary,
        background: selected ? t.buttonBackground : 'transparent',
        fontWeight: selected ? 700 : 400,
        borderRadius: t.borderRadius,
      }}
    >
      <span style={{ flex: '1 1 auto', minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
        {label}
      </span>
      <UnreadBadge count={count} theme={theme} />
    </button>
  );
}

const FolderHeader = memo(function FolderHeader({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const small = { width: 'clamp(15px, 5vw, 30px)', height: 30 };
  return (
    <div style={panelHeaderStyle(theme)}>
      <div style={panelTitleStyle}>{t('folders.title')}</div>
      <IconButton theme={theme} title={t('folders.check_new_emails')} aria-label={t('folders.check_new_emails')} style={small} onClick={() => refreshHeaders(store)}>
        <DownloadIcon />
      </IconButton>
      <IconButton theme={theme} title={t('folders.rerun_sorting')} aria-label={t('folders.rerun_sorting')} style={small} onClick={() => rerunSorting(store)}>
        <RefreshIcon />
      </IconButton>
    </div>
  );
});

const VirtualFolders = memo(function VirtualFolders({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const options = useAppState(selectShownFolderOptions);
  const unread = useAppState(selectUnreadByFolder);
  const selectedFolder = useAppState((state) => state.selectedFolder);
  const sorted = useMemo(() => [...options].sort((a, b) => a.label.localeCompare(b.label)), [options]);
  return (
    <nav aria-label={t('folders.title')} style={{ flex: '1 1 auto', minHeight: 0, overflowY: 'auto', padding: 6 }}>
      {sorted.map((option, index) => (
        <FolderRow
          // Two folders may share a name (an account's and a built-in one).
          key={`${index}:${option.value}`}
          label={option.label}
          count={unread.get(option.value)}
          selected={option.value === selectedFolder}
          onChoose={() => chooseFolder(store, option.value)}
          theme={theme}
        />
      ))}
      <FolderRow
        label="Unsorted"
        count={unread.get('INBOX')}
        selected={selectedFolder === 'INBOX'}
        onChoose={() => chooseFolder(store, 'INBOX')}
        theme={theme}
      />
      <div role="separator" style={{ height: 1, background: SEPARATOR, margin: '8px 0' }} />
    </nav>
  );
});

const ServerSection = memo(function ServerSection({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const open = useAppState((state) => state.serverSectionOpen);
  const mailboxes = useAppState((state) => state.serverMailboxes);
  const selectedMailbox = useAppState((state) => state.selectedMailbox);
  const noFilter = useAppState((state) => state.selectedFolder === '');
  return (
    <div style={{ borderTop: solidLine(1, th.borderColor), flex: '0 0 auto' }}>
      <button
        type="button"
        aria-expanded={open}
        onClick={() => store.set((state) => ({ serverSectionOpen: !state.serverSectionOpen }))}
        style={{ ...rowButton, color: th.textSecondary, background: 'transparent', justifyContent: 'space-between' }}
      >
        <span>Server</span>
        <span aria-hidden="true" style={{ opacity: readableOpacity(th.textSecondary, th.panelBackground, 0.6) }}>
          {open ? '▼' : '▲'}
        </span>
      </button>
      {open && (
        <div data-testid="server-mailboxes" style={{ maxHeight: 240, overflowY: 'auto', padding: '0 6px 6px' }}>
          {mailboxes.length === 0
            ? PLACEHOLDER_MAILBOXES.map((key) => (
                <div key={key} style={{ padding: '6px 10px', color: '#777', fontSize: 13 }}>
                  {t(key)}
                </div>
              ))
            : mailboxes.map((name, index) => {
                const selected = noFilter && name === selectedMailbox;
                return (
                  <button
                    key={`${index}:${name}`}
                    type="button"
                    aria-current={selected ? 'true' : undefined}
                    onClick={() => chooseServerMailbox(store, name)}
                    style={{
                      ...rowButton,
                      color: th.textSecondary,
                      background: selected ? th.buttonBackground : 'transparent',
                      borderRadius: th.borderRadius,
                    }}
                  >
                    {String(name)}
                  </button>
                );
              })}
        </div>
      )}
    </div>
  );
});

const ManageButton = memo(function ManageButton({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  return (
    <div style={{ borderTop: `1px solid ${SEPARATOR}`, padding: 8, flex: '0 0 auto' }}>
      <PrimaryButton
        theme={theme}
        title={t('folders.manage_title')}
        onClick={() => openFolderManager(store)}
        style={{ width: '100%', height: 'auto', minHeight: 40, padding: '6px 10px' }}
      >
        {t('folders.manage_title')}
      </PrimaryButton>
    </div>
  );
});

export function FolderPanel({ theme }) {
  return (
    <div style={{ flex: '1 1 auto', minHeight: 0, display: 'flex', flexDirection: 'column' }}>
      <FolderHeader theme={theme} />
      <VirtualFolders theme={theme} />
      <ServerSection theme={theme} />
      <ManageButton theme={theme} />
    </div>
  );
}
