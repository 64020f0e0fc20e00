// Where the virtual-folder manager is placed: its fields and handlers come
// from the store.
import { useMemo } from 'react';
import { activeAccountOf } from '../../../store/activeAccount.js';
import { useAppState, useAppStore } from '../../../store/store.js';
import { closeFolderManager, createFolder, deleteFolder, selectFolderOptions, updateFolder } from './index.js';
import { VirtualFolderManager } from './VirtualFolderManager.jsx';

const FIELDS = [
  'newFolderName',
  'newFolderAutoDeleteDays',
  'editingFolderName',
  'editingFolderNewName',
  'editingFolderAutoDeleteDays',
];

const setterName = (field) => `set${field[0].toUpperCase()}${field.slice(1)}`;

export function VirtualFolderManagerDialog({ theme }) {
  const store = useAppStore();
  const isOpen = useAppState((state) => state.folderManagerOpen);
  const virtualFolders = useAppState(selectFolderOptions);
  const accountLabel = useAppState((state) => activeAccountOf(state)?.label ?? '');
  const newFolderName = useAppState((state) => state.newFolderName);
  const newFolderAutoDeleteDays = useAppState((state) => state.newFolderAutoDeleteDays);
  const editingFolderName = useAppState((state) => state.editingFolderName);
  const editingFolderNewName = useAppState((state) => state.editingFolderNewName);
  const editingFolderAutoDeleteDays = useAppState((state) => state.editingFolderAutoDeleteDays);
  const handlers = useMemo(
    () => ({
      ...Object.fromEntries(FIELDS.map((field) => [setterName(field), (value) => store.set({ [field]: value })])),
      onClose: () => closeFolderManager(store),
      onCreateFolder: () => createFolder(store),
      onUpdateFolder: (oldName, newName, days) => updateFolder(store, oldName, newName, days),
      onDeleteFolder: (name) => deleteFolder(store, name),
    }),
    [store],
  );
  return (
    <VirtualFolderManager
      isOpen={isOpen}
      virtualFolders={virtualFolders}
      accountLabel={accountLabel}
      newFolderName={newFolderName}
      newFolderAutoDeleteDays={newFolderAutoDeleteDays}
      editingFolderName={editingFolderName}
      editingFolderNewName={editingFolderNewName}
      editingFolderAutoDeleteDays={editingFolderAutoDeleteDays}
      {...handlers}
      theme={theme}
    />
  );
}
