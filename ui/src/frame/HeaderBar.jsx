// The header bar under the title bar: in the mail view New Message, the
// address book and the message toolbar, and the account menu; in
// the settings view the way back to the mail view.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../store/store.js';
import { BackIcon, MailIcon, UserIcon } from '../controls/icons.jsx';
import { IconButton } from '../controls/IconButton.jsx';
import { PrimaryButton } from '../controls/PrimaryButton.jsx';
import { activeAccountOf } from '../store/activeAccount.js';
import { startNewMessage } from '../features/compose/startNewMessage.js';
import { loadContacts } from '../features/contacts/loadContacts.js';
import { MessageToolbar } from '../features/mail/toolbar/MessageToolbar.jsx';
import { drawingTheme, solidLine } from '../theme/drawingTheme.js';
import { AccountMenu } from './AccountMenu.jsx';

const NewMessageButton = memo(function NewMessageButton({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  return (
    <PrimaryButton
      theme={theme}
      title={t('actions.new_message')}
      data-testid="new-message"
      onClick={() => startNewMessage(store)}
      style={{
        minWidth: 'clamp(80px, 18vw, 140px)',
        height: 40,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'flex-start',
        gap: 8,
        paddingLeft: 12,
      }}
    >
      <MailIcon />
      {t('actions.new_message')}
    </PrimaryButton>
  );
});

const AddressBookButton = memo(function AddressBookButton({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  return (
    <IconButton
      theme={theme}
      title={t('nav.address_book')}
      onClick={() => {
        store.set({ addressBookOpen: true });
        loadContacts(store);
      }}
    >
      <UserIcon />
    </IconButton>
  );
});

const BackButton = memo(function BackButton({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const label = useAppState((state) => activeAccountOf(state)?.label);
  return (
    <PrimaryButton
      theme={theme}
      onClick={() => store.set({ activeView: 'email' })}
      style={{ height: 34, display: 'inline-flex', alignItems: 'center', gap: 8 }}
    >
      <BackIcon />
      {`${t('actions.back_to')} ${label ?? t('nav.email')}`}
    </PrimaryButton>
  );
});

export function HeaderBar({ theme }) {
  const th = drawingTheme(theme);
  const folderPaneWidth = useAppState((state) => state.folderPaneWidth);
  const activeView = useAppState((state) => state.activeView);
  const row = { display: 'flex', gap: 8, flexWrap: 'wrap', alignItems: 'center', minWidth: 0 };
  return (
    <header
      style={{
        display: 'grid',
        gridTemplateColumns: `${folderPaneWidth}px 1fr 360px`,
        gap: 10,
        padding: 16,
        borderBottom: solidLine(0.5, th.headerBorder),
        background: th.headerBackground,
        color: th.headerText,
        alignItems: 'center',
        flex: '0 0 auto',
      }}
    >
      {activeView === 'settings' ? (
        <>
          <div />
          <div style={row}>
            <BackButton theme={theme} />
          </div>
          <div />
        </>
      ) : (
        <>
          <div style={{ ...row, paddingLeft: 6 }}>
            <NewMessageButton theme={theme} />
          </div>
          <div style={row}>
            <AddressBookButton theme={theme} />
            <MessageToolbar theme={theme} />
          </div>
          <AccountMenu theme={theme} />
        </>
      )}
    </header>
  );
}
