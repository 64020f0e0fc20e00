// The compose window of the narrow layout.
export function MobileComposeWindow(_props) {
  return null;
}
