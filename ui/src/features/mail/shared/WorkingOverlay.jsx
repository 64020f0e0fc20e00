// The overlay that covers the page while a long operation runs.
export function WorkingOverlay(_props) {
  return null;
}
