// Where the permanent-deletion confirmation of the ticked messages is
// placed.
import { useAppState, useAppStore } from '../../../store/store.js';
import { BulkPermanentDeleteConfirm } from '../../../dialogs/index.js';
import { cancelPermanentDelete, permanentlyDeleteSelected, selectedMessageRefs } from './index.js';

export function BulkDeleteDialog({ theme }) {
  const store = useAppStore();
  const isOpen = useAppState((state) => state.bulkDeleteConfirmOpen);
  // Counted only while the dialog is open.
  const messageCount = useAppState((state) => (state.bulkDeleteConfirmOpen ? selectedMessageRefs(state.selectedKeys).length : 0));
  return (
    <BulkPermanentDeleteConfirm
      isOpen={isOpen}
      messageCount={messageCount}
      onConfirm={() => permanentlyDeleteSelected(store)}
      onCancel={() => cancelPermanentDelete(store)}
      theme={theme}
    />
  );
}
