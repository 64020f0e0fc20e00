// The message view of the mail view's right pane.
export function MessageView(_props) {
  return null;
}
