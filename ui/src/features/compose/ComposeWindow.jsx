// The desktop compose window.
export function ComposeWindow(_props) {
  return null;
}
