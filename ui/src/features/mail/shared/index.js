// Pieces shared by the message view and the message toolbar.
// Placeholders until the mailbox view is built.
export function findMailboxByKeywords(_names, _keywords) {
  return null;
}

export function moveTargetFor(_state, _kind) {
  return null;
}

export async function runWithOverlay(_store, _text, operation) {
  return operation();
}

export function closeMessage(store) {
  store.set({ openMessageKey: '', openMessage: null });
  store.refs.openMessageKey = '';
}
