// The active account's virtual folders as the choosers offer them.
// Placeholders until the virtual-folder manager is built.
const NO_OPTIONS = [];

export function selectFolderOptions(_state) {
  return NO_OPTIONS;
}

export async function loadVirtualFolders(_store) {}
