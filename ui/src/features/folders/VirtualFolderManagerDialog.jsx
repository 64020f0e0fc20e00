// Where the virtual-folder manager is placed.
export function VirtualFolderManagerDialog(_props) {
  return null;
}
