// The message body viewer. Placeholder until the viewer is built.
export function MessageBodyView(_props) {
  return null;
}
