// Pieces shared by the message view and the message toolbar: the target
// mailbox of a move, the working overlay around a long operation (from
// shared/overlay.js) and closing the open message.
import { runWithOverlay } from '../../../shared/overlay.js';

export { runWithOverlay };

// Keywords of each move kind, tried in this order, and the name used when
// no listed mailbox contains any of them.
const MOVE_TARGETS = {
  archive: { keywords: ['archive', 'all mail'], fallback: 'Archive' },
  spam: { keywords: ['spam', 'junk', 'bulk'], fallback: 'Spam' },
  trash: { keywords: ['trash', 'deleted', 'bin', 'rubbish'], fallback: 'Trash' },
};

// For each keyword in its order, the first name (in list order) whose lower
// case contains it, as listed; empty when no keyword matches any name. The
// keyword order decides before the list order.
export function findMailboxByKeywords(names, keywords) {
  const list = Array.isArray(names) ? names.filter((name) => typeof name === 'string') : [];
  for (const keyword of keywords ?? []) {
    const found = list.find((name) => name.toLowerCase().includes(keyword));
    if (found !== undefined) return found;
  }
  return '';
}

// The mailbox a message of `kind` ("archive", "spam" or "trash") moves to:
// the first server mailbox found by the kind's keywords, else its default.
export function moveTargetFor(state, kind) {
  const target = MOVE_TARGETS[kind];
  if (!target) throw new Error(`unknown move kind: ${kind}`);
  return findMailboxByKeywords(state.serverMailboxes, target.keywords) || target.fallback;
}

// A flag or move result, shown under the status for as long as the status
// set with it stands (`statusText`, or the status shown now when none).
export function actionResult(store, result, statusText) {
  store.set((now) => {
    const status = statusText ?? now.statusText;
    return { lastActionResult: result ?? null, lastActionStatus: status, statusText: status };
  });
}

// A mailbox that took moved messages is one the account has, also when the
// server created it for this move: the folder list learns it.
export function learnMoveTarget(store, accountId, target, result) {
  if (!Array.isArray(result?.rows) || !result.rows.some((row) => row?.action === 'move')) return;
  store.set((now) =>
    now.activeAccountId !== accountId || now.serverMailboxes.includes(target)
      ? null
      : { serverMailboxes: [...now.serverMailboxes, target] },
  );
}

// Clears the shown message. A load still under way is not cancelled: its
// stale-answer copy of the key stays as it is.
export function closeMessage(store) {
  store.set({ openMessageKey: '', openMessage: null });
}
