// The account button of the header bar and its popover: the stored accounts
// (the active one checked), then Settings, Help and Log out. Pressing outside
// the popover and the button, or Escape, closes it (listeners of the root,
// useAccountMenuClosing); a press on the button only toggles it.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { openSettings } from '../app/openSettings.js';
import { useAppState, useAppStore } from '../store/store.js';
import { CheckIcon, HelpIcon, LogOutIcon, SettingsIcon, UserIcon } from '../controls/icons.jsx';
import { PrimaryButton } from '../controls/PrimaryButton.jsx';
import { activeAccountOf } from '../store/activeAccount.js';
import { readableOpacity } from '../theme/contrast.js';
import { drawingTheme, solidLine } from '../theme/drawingTheme.js';

export const ACCOUNT_MENU_POPOVER_ID = 'account-menu-popover';
// The check of the active account, whatever the theme.
const ACTIVE_CHECK_COLOUR = '#4caf50';

const iconCell = { width: 18, height: 18, flex: '0 0 18px', display: 'inline-flex' };
const oneLine = { whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' };

export function chooseAccount(store, account) {
  store.refs.openMessageKey = '';
  store.set({
    activeAccountId: account.id,
    selectedKeys: {},
    openMessageKey: '',
    accountMenuOpen: false,
    statusText: `Selected account: ${account.label}`,
  });
}

function AccountRow({ account, active, theme, onChoose }) {
  const t = drawingTheme(theme);
  return (
    <button
      type="button"
      onClick={onChoose}
      aria-current={active ? 'true' : undefined}
      style={{
        width: '100%',
        overflow: 'hidden',
        display: 'flex',
        alignItems: 'center',
        gap: 8,
        padding: 8,
        border: solidLine(1, t.headerBorder),
        background: t.headerBackground,
        color: t.headerText,
        borderRadius: t.borderRadius,
        textAlign: 'left',
        fontFamily: t.fontFamily,
        fontSize: t.fontSize,
        cursor: 'pointer',
      }}
    >
      <span data-testid={active ? 'active-account-check' : undefined} style={{ ...iconCell, color: active ? ACTIVE_CHECK_COLOUR : undefined }}>
        {active ? <CheckIcon /> : <UserIcon />}
      </span>
      <span style={{ minWidth: 0, flex: '1 1 auto' }}>
        <span style={{ ...oneLine, display: 'block', fontWeight: 700 }}>{account.label}</span>
        <span style={{ ...oneLine, display: 'block' }}>{account.username}</span>
      </span>
    </button>
  );
}

function MenuEntry({ icon, label, onClick, theme }) {
  const t = drawingTheme(theme);
  return (
    <button
      type="button"
      onClick={onClick}
      onMouseEnter={(event) => {
        event.currentTarget.style.filter = 'brightness(0.8)';
      }}
      onMouseLeave={(event) => {
        event.currentTarget.style.filter = '';
      }}
      style={{
        width: '100%',
        textAlign: 'left',
        border: 'none',
        borderRadius: 0,
        padding: 10,
        display: 'flex',
        alignItems: 'center',
        gap: 10,
        fontSize: t.fontSize,
        fontFamily: t.fontFamily,
        color: t.buttonText,
        background: t.buttonBackground,
        cursor: 'pointer',
      }}
    >
      <span style={iconCell}>{icon}</span>
      <span>{label}</span>
    </button>
  );
}

function Popover({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const accounts = useAppState((state) => state.accounts);
  const activeAccountId = useAppState((state) => state.activeAccountId);
  const close = (statusText) => store.set({ statusText, accountMenuOpen: false });
  return (
    <div
      id={ACCOUNT_MENU_POPOVER_ID}
      style={{
        position: 'absolute',
        top: 42,
        right: 0,
        width: 260,
        background: th.buttonBackground,
        color: th.buttonText,
        border: solidLine(1, th.borderColor),
        borderRadius: th.borderRadius,
        boxShadow: '0 10px 30px rgba(0,0,0,0.10)',
        padding: 6,
        zIndex: 50,
      }}
    >
      <div
        style={{
          padding: '8px 10px',
          borderTopLeftRadius: th.borderRadius,
          borderTopRightRadius: th.borderRadius,
          borderBottom: solidLine(1, th.headerBorder),
          background: th.buttonBackground,
          display: 'flex',
          flexDirection: 'column',
          gap: 6,
        }}
      >
        <div style={{ fontWeight: 700 }}>{t('nav.accounts')}</div>
        {accounts.length === 0 ? (
          <div style={{ color: th.textSecondary }}>{t('messages.no_accounts_saved')}</div>
        ) : (
          <div style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
            {accounts.map((account) => (
              <AccountRow
                key={account.id}
                account={account}
                active={account.id === activeAccountId}
                theme={theme}
                onChoose={() => chooseAccount(store, account)}
              />
            ))}
          </div>
        )}
      </div>
      <MenuEntry theme={theme} icon={<SettingsIcon />} label={t('nav.settings')} onClick={() => openSettings(store)} />
      <MenuEntry
        theme={theme}
        icon={<HelpIcon />}
        label={t('actions.help')}
        onClick={() => close('Help (not implemented yet)')}
      />
      <div role="separator" style={{ height: 1, background: '#eee', margin: '6px 0' }} />
      <MenuEntry
        theme={theme}
        icon={<LogOutIcon />}
        label={t('actions.log_out')}
        onClick={() => close('Log out (not implemented yet)')}
      />
    </div>
  );
}

export const AccountMenu = memo(function AccountMenu({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const open = useAppState((state) => state.accountMenuOpen);
  const label = useAppState((state) => activeAccountOf(state)?.label);
  const fontSize = th.fontSize;
  return (
    <div
      style={{
        display: 'flex',
        justifyContent: 'flex-end',
        gap: 8,
        paddingRight: 6,
        flexWrap: 'wrap',
        position: 'relative',
      }}
    >
      <PrimaryButton
        theme={theme}
        ref={(element) => {
          store.refs.accountMenuButton = element;
        }}
        title={t('nav.account')}
        aria-expanded={open}
        aria-controls={open ? ACCOUNT_MENU_POPOVER_ID : undefined}
        onClick={() => store.set((state) => ({ accountMenuOpen: !state.accountMenuOpen }))}
        style={{
          height: 40,
          minWidth: 'clamp(120px, 18vw, 150px)',
          maxWidth: 320,
          padding: '0 14px',
          gap: 10,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'space-between',
          color: th.primaryButtonText,
          background: th.primaryButtonBackground,
        }}
      >
        <span
          style={{
            ...oneLine,
            textAlign: 'right',
            fontSize: fontSize === undefined ? undefined : fontSize + 2,
            paddingLeft: 4,
            minWidth: 0,
          }}
        >
          {label ?? t('nav.account')}
        </span>
        <span
          aria-hidden="true"
          style={{ fontSize, opacity: readableOpacity(th.primaryButtonText, th.primaryButtonBackground, 0.7), pointerEvents: 'none' }}
        >
          ▼
        </span>
      </PrimaryButton>
      {open && <Popover theme={theme} />}
    </div>
  );
});
