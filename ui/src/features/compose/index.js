// Filling the compose fields and opening the compose window.
// Placeholders until message composition is built.
export { startNewMessage } from './startNewMessage.js';

export function startMessageTo(_store, _address) {}

export function prefillFromMessage(_store, _mode) {}
