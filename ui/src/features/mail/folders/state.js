// Fields of the virtual-folder manager.
import { registerState } from '../../../store/store.js';

export function foldersDefaults() {
  return {
    folderRecords: [],
    folderManagerOpen: false,
    newFolderName: '',
    newFolderAutoDeleteDays: 0,
    editingFolderName: '',
    editingFolderNewName: '',
    editingFolderAutoDeleteDays: 0,
  };
}

registerState({ defaults: foldersDefaults });
