// The message toolbar and the message list of the mail view.
export function MessageListPane(_props) {
  return null;
}
