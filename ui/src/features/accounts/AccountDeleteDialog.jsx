// The account-delete confirmation as the page places it: open while the
// account settings ask for it, confirming through their delete handler.
import { useAppState, useAppStore } from '../../store/store.js';
import { AccountDeleteConfirm } from '../../dialogs/index.js';
import { closeDeleteModal, confirmAccountDelete, setDeleteConfirmChecked } from './handlers.js';

export function AccountDeleteDialog({ theme }) {
  const store = useAppStore();
  const isOpen = useAppState((state) => state.accountDeleteConfirmOpen);
  const checked = useAppState((state) => state.deleteConfirmChecked);
  return (
    <AccountDeleteConfirm
      isOpen={isOpen}
      deleteConfirmChecked={checked}
      onClose={() => closeDeleteModal(store)}
      onConfirmChange={(next) => setDeleteConfirmChecked(store, next)}
      onConfirmDelete={() => confirmAccountDelete(store)}
      theme={theme}
    />
  );
}
