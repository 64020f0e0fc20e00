// The accounts tab of the settings view: the add button and one card per
// stored account, in the stored order, with its move, edit and delete
// buttons. The active account is not marked here.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../store/store.js';
import { IconButton } from '../../controls/IconButton.jsx';
import { EditIcon, PlusIcon, TrashIcon } from '../../controls/icons.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import { moveAccountDown, moveAccountUp, openAddAccountModal, openDeleteModal, openEditAccountModal } from './handlers.js';

const oneLine = { whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' };
const arrowButton = { width: 28, height: 28, fontSize: 16 };

function AccountCard({ account, index, last, theme, store }) {
  const { t } = useTranslation();
  const th = drawingTheme(theme);
  const moveUp = t('settings.account.move_up');
  const moveDown = t('settings.account.move_down');
  const edit = t('settings.account.edit_account');
  const remove = t('settings.account.delete_account');
  return (
    <div
      data-testid="account-card"
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 12,
        padding: 12,
        background: th.headerBackground,
        color: th.headerText,
        border: solidLine(1, th.headerBorder),
        borderRadius: th.borderRadius,
      }}
    >
      <div style={{ display: 'flex', flexDirection: 'column', gap: 4, flex: '0 0 auto' }}>
        <IconButton
          theme={theme}
          title={moveUp}
          aria-label={moveUp}
          disabled={index === 0}
          onClick={() => moveAccountUp(store, index)}
          style={arrowButton}
        >
          <span aria-hidden="true">↑</span>
        </IconButton>
        <IconButton
          theme={theme}
          title={moveDown}
          aria-label={moveDown}
          disabled={last}
          onClick={() => moveAccountDown(store, index)}
          style={arrowButton}
        >
          <span aria-hidden="true">↓</span>
        </IconButton>
      </div>
      <div style={{ flex: '1 1 auto', minWidth: 0 }}>
        <div style={{ ...oneLine, fontWeight: 700, fontSize: 14 }}>{account.label}</div>
        <div style={{ ...oneLine, fontSize: 12, color: th.headerText }}>
          {account.username} • {account.host}:{account.port}
        </div>
      </div>
      <div style={{ display: 'flex', gap: 8, flex: '0 0 auto' }}>
        <IconButton theme={theme} title={edit} aria-label={edit} onClick={() => openEditAccountModal(store, account)}>
          <EditIcon />
        </IconButton>
        <IconButton theme={theme} title={remove} aria-label={remove} onClick={() => openDeleteModal(store, account.id)}>
          <TrashIcon />
        </IconButton>
      </div>
    </div>
  );
}

export const AccountsTab = memo(function AccountsTab({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const accounts = useAppState((state) => state.accounts);
  return (
    <div>
      <PrimaryButton
        theme={theme}
        type="button"
        onClick={() => openAddAccountModal(store)}
        style={{
          width: '100%',
          height: 44,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'flex-start',
          gap: 10,
          marginBottom: 10,
        }}
      >
        <PlusIcon />
        {t('settings.account.add_email_account')}
      </PrimaryButton>
      {accounts.length === 0 ? (
        <div style={{ color: '#777' }}>{t('settings.account.no_accounts')}</div>
      ) : (
        <div style={{ display: 'grid', gap: 8 }}>
          {accounts.map((account, index) => (
            <AccountCard
              key={account.id}
              account={account}
              index={index}
              last={index === accounts.length - 1}
              theme={theme}
              store={store}
            />
          ))}
        </div>
      )}
    </div>
  );
});
