// Where the message view's dialogs and floating windows are placed.
export function MessageDialogs(_props) {
  return null;
}
