// The shared dialogs and floating text windows: props in, callbacks out.
// None of them calls a command or touches the application state.
export { AccountDeleteConfirm } from './AccountDeleteConfirm.jsx';
export { BulkPermanentDeleteConfirm, MessageDeleteConfirm } from './MessageConfirms.jsx';
export { ClassificationDebugWindow, RawSourceWindow } from './TextWindow.jsx';
export { BlockAndUnsubscribeConfirm, UnsubscribeResult } from './UnsubscribeDialogs.jsx';
