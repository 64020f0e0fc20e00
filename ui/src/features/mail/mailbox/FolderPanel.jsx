// The folder panel of the mail view.
export function FolderPanel(_props) {
  return null;
}
