// The shared dialogs and floating text windows: props in, callbacks out.
// Placeholders until the dialogs are drawn.
export function RawSourceWindow(_props) {
  return null;
}
export function ClassificationDebugWindow(_props) {
  return null;
}
export function AccountDeleteConfirm(_props) {
  return null;
}
export function MessageDeleteConfirm(_props) {
  return null;
}
export function BulkPermanentDeleteConfirm(_props) {
  return null;
}
export function BlockAndUnsubscribeConfirm(_props) {
  return null;
}
export function UnsubscribeResult(_props) {
  return null;
}
