// The account-delete confirmation as the page places it: open while the
// account settings ask for it, confirming through their delete handler.
import { useAppState, useAppStore } from '../../store/store.js';
import { AccountDeleteConfirm } from '../../dialogs/index.js';
import { closeDeleteModal, confirmAccountDelete, setDeleteConfirmChecked } from './handlers.js';

// The account as the dialog names it: its label with its user name.
function accountNameOf(account) {
  if (!account) return '';
  const label = String(account.label ?? '').trim();
  const user = String(account.username ?? '').trim();
  if (label === '' || label === user) return user;
  return user === '' ? label : `${label} (${user})`;
}

export function AccountDeleteDialog({ theme }) {
  const store = useAppStore();
  const isOpen = useAppState((state) => state.accountDeleteConfirmOpen);
  const checked = useAppState((state) => state.deleteConfirmChecked);
  const account = useAppState((state) => state.accounts.find((entry) => entry.id === state.pendingDeleteAccountId));
  return (
    <AccountDeleteConfirm
      isOpen={isOpen}
      accountName={accountNameOf(account)}
      deleteConfirmChecked={checked}
      onClose={() => closeDeleteModal(store)}
      onConfirmChange={(next) => setDeleteConfirmChecked(store, next)}
      onConfirmDelete={() => confirmAccountDelete(store)}
      theme={theme}
    />
  );
}
