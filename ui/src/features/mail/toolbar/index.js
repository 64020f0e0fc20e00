// The operations of the message toolbar on the ticked messages: the bulk
// move to Archive, Spam or Trash, permanent deletion, the flag changes and
// mark-all-as-read.
import {
  failureText,
  imapClearCache,
  imapDeleteMessage,
  imapMarkAllRead,
  imapMoveMessages,
  imapSetFlags,
  isOk,
  listOf,
  messageOf,
} from '../../../api/commands.js';
import { NO_ACCOUNT, clearSelection, folderOf, refreshHeaders, shownMailbox } from '../mailbox/index.js';
import { selectedUidsOf } from '../messageKey.js';
import { actionResult, closeMessage, learnMoveTarget, moveTargetFor, runWithOverlay } from '../shared/index.js';

const NO_ACTIVE_ACCOUNT = 'No active account selected.';
const NOTHING_SELECTED = 'Select one or more messages first.';

const OVERLAY_TEXTS = { archive: 'Archiving...', spam: 'Moving to Spam...', trash: 'Moving to Trash...' };

// The ticked messages as (mailbox, UID) pairs, in the order their keys were
// first ticked. A key without exactly three parts, or without a UID, gives
// no pair; an empty mailbox part is "INBOX".
export function selectedMessageRefs(selectedKeys) {
  const refs = [];
  for (const [key, ticked] of Object.entries(selectedKeys ?? {})) {
    if (ticked !== true) continue;
    const parts = key.split(':');
    if (parts.length !== 3) continue;
    const uid = Number(parts[2]);
    if (!Number.isFinite(uid) || uid === 0) continue;
    refs.push({ mailbox: parts[1].trim() === '' ? 'INBOX' : parts[1], uid });
  }
  return refs;
}

// Whether any ticked message has a UID (read from the status line's count,
// which is worked out once per selection).
export const selectHasSelection = (state) => selectedUidsOf(state.selectedKeys).length > 0;

// The pairs grouped by source mailbox (trimmed, "INBOX" when empty): groups
// in the order of their first pair, UIDs in selection order.
export function groupByMailbox(refs) {
  const groups = new Map();
  for (const { mailbox, uid } of refs) {
    const name = mailbox.trim() === '' ? 'INBOX' : mailbox.trim();
    if (!groups.has(name)) groups.set(name, []);
    groups.get(name).push(uid);
  }
  return [...groups].map(([mailbox, uids]) => ({ mailbox, uids }));
}

// Whether the shown mailbox is one where messages can be deleted for good:
// a trash-like name, or exactly "spam" in any letter case.
export function allowsPermanentDelete(selectedMailbox) {
  const name = String(selectedMailbox ?? '').toLowerCase();
  return ['trash', 'deleted', 'bin', 'rubbish'].some((word) => name.includes(word)) || name === 'spam';
}

const pairKey = (mailbox, uid) => `${mailbox}\n${uid}`;

// After messages left their mailbox: the open message closes if it was one
// of them, the ticks are cleared and their rows leave the list. Both are
// matched by mailbox and UID, since a UID names a message only within its
// mailbox.
function removeActedOn(store, refs) {
  const acted = new Set(groupByMailbox(refs).flatMap(({ mailbox, uids }) => uids.map((uid) => pairKey(mailbox, uid))));
  const state = store.get();
  const openParts = state.openMessageKey.split(':');
  if (openParts.length === 3) {
    const openMailbox = openParts[1].trim() === '' ? 'INBOX' : openParts[1].trim();
    if (acted.has(pairKey(openMailbox, Number(openParts[2])))) closeMessage(store);
  }
  clearSelection(store);
  store.set((now) => {
    const shown = shownMailbox(now);
    return { loadedHeaders: now.loadedHeaders.filter((header) => !acted.has(pairKey(shown, Number(header?.uid)))) };
  });
}

export async function moveSelectedMessages(store, kind) {
  const state = store.get();
  if (state.activeAccountId === '') {
    store.set({ statusText: NO_ACTIVE_ACCOUNT });
    return;
  }
  const refs = selectedMessageRefs(state.selectedKeys);
  if (refs.length === 0) {
    store.set({ statusText: NOTHING_SELECTED });
    return;
  }
  await runWithOverlay(store, OVERLAY_TEXTS[kind], async () => {
    const accountId = state.activeAccountId;
    const target = moveTargetFor(store.get(), kind);
    store.set({ statusText: `Moving ${refs.length} message(s) to ${target}...` });
    try {
      for (const { mailbox, uids } of groupByMailbox(refs)) {
        const result = await imapMoveMessages({ accountId, mailbox, uids, targetMailbox: target });
        learnMoveTarget(store, accountId, target, result);
        if (!isOk(result)) {
          actionResult(store, result, messageOf(result, `Move failed from ${mailbox}`));
          return;
        }
        actionResult(store, result);
      }
      await imapClearCache({ accountId, mailbox: target });
    } catch (error) {
      store.set({ statusText: failureText('Move failed: ', error) });
      return;
    }
    removeActedOn(store, refs);
    store.set({ statusText: `Moved ${refs.length} message(s) to ${target}` });
  });
}

// The Delete permanently button: asks first.
export function requestPermanentDelete(store) {
  const state = store.get();
  if (state.activeAccountId === '') store.set({ statusText: NO_ACTIVE_ACCOUNT });
  else if (selectedMessageRefs(state.selectedKeys).length === 0) store.set({ statusText: NOTHING_SELECTED });
  else store.set({ bulkDeleteConfirmOpen: true });
}

export function cancelPermanentDelete(store) {
  store.set({ bulkDeleteConfirmOpen: false });
}

// One message at a time, without the overlay; a failed one does not stop
// the others. Every selected row leaves the list, the failed ones too (the
// next header load brings them back).
export async function permanentlyDeleteSelected(store) {
  const state = store.get();
  const accountId = state.activeAccountId;
  if (accountId === '') return;
  try {
    const refs = selectedMessageRefs(state.selectedKeys);
    store.set({ bulkDeleteConfirmOpen: false, statusText: `Permanently deleting ${refs.length} message(s)...` });
    let deleted = 0;
    let failed = 0;
    for (const { mailbox, uids } of groupByMailbox(refs)) {
      for (const uid of uids) {
        let result;
        try {
          result = await imapDeleteMessage({ accountId, mailbox, uid });
        } catch {
          result = null;
        }
        if (isOk(result)) deleted += 1;
        else failed += 1;
      }
    }
    removeActedOn(store, refs);
    store.set({
      statusText:
        failed === 0 ? `Permanently deleted ${deleted} message(s)` : `Deleted ${deleted} message(s), ${failed} failed`,
    });
  } catch (error) {
    store.set({ statusText: failureText('Permanent delete failed: ', error) });
  }
}

// Flags of the ticked messages of the shown mailbox only, since a UID names
// a message only within its mailbox; then the list is reloaded.
export async function applyFlagAction(store, action) {
  const state = store.get();
  if (state.activeAccountId === '') {
    store.set({ statusText: NO_ACCOUNT });
    return;
  }
  const shown = shownMailbox(state);
  const uids = selectedMessageRefs(state.selectedKeys)
    .filter(({ mailbox }) => mailbox.trim() === shown)
    .map(({ uid }) => uid);
  if (uids.length === 0) {
    store.set({ statusText: 'No messages selected.' });
    return;
  }
  store.set({ statusText: `Applying flags: ${action}...` });
  let result;
  try {
    result = await imapSetFlags({ accountId: state.activeAccountId, mailbox: state.selectedMailbox, uids, action });
  } catch (error) {
    store.set({ statusText: failureText('Flags failed(invoke): ', error) });
    return;
  }
  actionResult(store, result, messageOf(result));
  await refreshHeaders(store);
}

// The unread messages a virtual folder lists: the UIDs of its loaded
// headers not yet seen (a virtual folder is never a whole server mailbox).
export function unreadUidsOfFolder(state) {
  if (state.headersAccountId !== '' && state.headersAccountId !== state.activeAccountId) return [];
  return listOf(state.loadedHeaders)
    .filter((header) => header && !header.seen && folderOf(header) === state.selectedFolder)
    .map((header) => header.uid);
}

// Mark all as read: a server mailbox (no folder filter) is marked whole on
// the server; a virtual folder marks only the messages it lists, through
// the flag command, so the other folders' mail of the same mailbox stays
// unread.
export async function markAllRead(store) {
  const state = store.get();
  if (state.activeAccountId === '') {
    store.set({ statusText: NO_ACCOUNT });
    return;
  }
  const inFolder = state.selectedFolder !== '';
  const uids = inFolder ? unreadUidsOfFolder(state) : [];
  if (inFolder && uids.length === 0) {
    store.set({ statusText: 'No unread messages in this folder.' });
    return;
  }
  store.set({ statusText: 'Marking all as read...' });
  let result;
  try {
    result = inFolder
      ? await imapSetFlags({ accountId: state.activeAccountId, mailbox: shownMailbox(state), uids, action: 'mark_read' })
      : await imapMarkAllRead({ accountId: state.activeAccountId, mailbox: state.selectedMailbox });
  } catch (error) {
    store.set({ statusText: failureText('Mark all read failed(invoke): ', error) });
    return;
  }
  if (inFolder) actionResult(store, result, messageOf(result));
  else store.set({ statusText: messageOf(result) });
  await refreshHeaders(store);
}
