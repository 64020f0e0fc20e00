// Fields of the virtual-folder manager.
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
