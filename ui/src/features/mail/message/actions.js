// What the message view's buttons and actions menu do with the open
// message: attachment downloads, the menu's choices, the Trash
// confirmation, the classification report, the raw source and Block &
// Unsubscribe.
import {
  bytesOf,
  debugClassifyEmail,
  failureText,
  imapDownloadAttachment,
  isOk,
  messageOf,
  openExternalUrl,
  spamAndUnsubscribe,
} from '../../../api/commands.js';
import { listen } from '../../../bridge/index.js';
import i18n from '../../../i18n/index.js';
import { uidFromMessageKey } from '../messageKey.js';
import { moveOneMessage, openMessageSource } from './index.js';
import { openMailboxOf, unsubscribeLinkIn } from './rules.js';

// How long a download's blob address stays valid after its link was
// clicked. WebKit reads the blob only once the host has turned the click's
// navigation into a download, which happens after the click returns, so the
// address cannot be released at once.
export const BLOB_RELEASE_DELAY_MS = 40_000;

// A download still running after this long says so in the status line.
export const DOWNLOAD_NOTICE_DELAY_MS = 1000;

// The downloads whose end the desktop host has still to report, oldest
// first: the name asked for and the store whose status shows it.
const unreported = [];
let downloadReports = null;

// The host reports every download of the page's blobs with the name it
// was asked for, the name and folder it saved the file under (a taken name
// gains a number), and whether it was saved. One subscription for the
// page's life, made at its first download; outside the host no report
// comes, and the status keeps "Downloaded {name}".
function awaitDownloadReport(store, name) {
  unreported.push({ store, name });
  if (!downloadReports) {
    downloadReports = listen(DOWNLOAD_EVENT, ({ payload }) => showDownloadReport(payload)).catch(() => {
      downloadReports = null;
    });
  }
  return downloadReports;
}

export const DOWNLOAD_EVENT = 'download-done';

export function showDownloadReport(report) {
  if (unreported.length === 0 || !report || typeof report !== 'object') return;
  const asked = String(report.suggested ?? '');
  const at = Math.max(0, unreported.findIndex((entry) => entry.name === asked));
  const [{ store, name }] = unreported.splice(at, 1);
  store.set({
    statusText:
      report.ok === true
        ? `Downloaded ${String(report.name ?? name)} to ${String(report.folder ?? '')}`
        : `Attachment download failed: ${name} could not be saved`,
  });
}

// Saves the part's bytes through the web view's download of a blob without
// a declared type: a hidden link with the download name is clicked and
// removed, then its address is released (see above).
export async function downloadAttachment(store, partIndex, filename) {
  const state = store.get();
  const message = state.openMessage;
  if (state.activeAccountId === '' || !message) {
    store.set({ statusText: 'No active message.' });
    return;
  }
  const name = String(filename ?? '') === '' ? 'attachment' : String(filename);
  const notice = setTimeout(
    () => store.set({ statusText: i18n.t('messages.downloading', { name }) }),
    DOWNLOAD_NOTICE_DELAY_MS,
  );
  let bytes;
  try {
    bytes = await imapDownloadAttachment({
      accountId: state.activeAccountId,
      mailbox: openMailboxOf(state),
      uid: message.uid,
      partIndex,
    });
  } catch (error) {
    store.set({ statusText: failureText('Attachment download failed: ', error) });
    return;
  } finally {
    clearTimeout(notice);
  }
  await awaitDownloadReport(store, name);
  const address = URL.createObjectURL(new Blob([bytesOf(bytes)]));
  const link = document.createElement('a');
  link.href = address;
  link.download = name;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), BLOB_RELEASE_DELAY_MS);
  store.set({ statusText: `Downloaded ${name}` });
}

// The UID of the open key (none unless it has exactly three parts).
const openUid = (state) => uidFromMessageKey(state.openMessageKey);

function moveOpen(store, kind, progress, missing) {
  const state = store.get();
  const uid = openUid(state);
  if (uid === null) {
    store.set({ statusText: missing });
    return undefined;
  }
  store.set({ statusText: progress });
  return moveOneMessage(store, uid, kind, openMailboxOf(state));
}

export const MESSAGE_ACTIONS = [
  ['reply', 'Reply'],
  ['reply_all', 'Reply All'],
  ['forward', 'Forward'],
  ['archive', 'Archive'],
  ['spam', 'Spam'],
  ['spam_unsubscribe', 'Block & Unsubscribe'],
  ['trash', 'Trash'],
  ['check_classification', 'Check Classification'],
  ['view_source', 'View Source'],
];

// One choice of the actions menu.
export function runMessageAction(store, value) {
  switch (value) {
    case 'reply':
    case 'reply_all':
    case 'forward':
      return store.actions.prefillFromMessage(store, value);
    case 'archive':
      return moveOpen(store, 'archive', 'Archiving message...', 'No message open to archive.');
    case 'spam':
      return moveOpen(store, 'spam', 'Moving message to Spam...', 'No message open to mark as spam.');
    case 'spam_unsubscribe':
      return requestUnsubscribe(store);
    case 'trash':
      return requestTrash(store);
    case 'check_classification':
      return checkClassification(store);
    case 'view_source':
      // The window shows once the source is in the open record.
      store.set({ rawSourceOpen: true });
      return openMessageSource(store);
    default:
      return undefined;
  }
}

// Trash asks first; the move happens on confirmation.
export function requestTrash(store) {
  const state = store.get();
  const uid = openUid(state) ?? state.openMessage?.uid ?? null;
  let missing = null;
  if (!state.openMessage) missing = 'No message';
  else if (uid === null || uid === undefined) missing = 'No UID';
  else if (state.activeAccountId === '') missing = 'No account';
  if (missing !== null) {
    store.set({ statusText: `Cannot delete: ${missing}` });
    return;
  }
  store.refs.pendingDeleteMailbox = openMailboxOf(state);
  store.set({ pendingDeleteUid: uid, deleteConfirmOpen: true });
}

export async function confirmTrash(store) {
  const { activeAccountId, pendingDeleteUid } = store.get();
  if (activeAccountId === '' || pendingDeleteUid === null) return;
  store.set({ deleteConfirmOpen: false, statusText: 'Deleting email...' });
  try {
    await moveOneMessage(store, pendingDeleteUid, 'trash', store.refs.pendingDeleteMailbox);
  } catch (error) {
    store.set({ statusText: failureText('Delete failed: ', error) });
  } finally {
    store.set({ pendingDeleteUid: null });
  }
}

export function cancelTrash(store) {
  store.set({ deleteConfirmOpen: false, pendingDeleteUid: null });
}

// The classification report of the open message; the status keeps the
// progress text while the report window shows.
export async function checkClassification(store) {
  const state = store.get();
  const message = state.openMessage;
  if (state.activeAccountId === '' || !message) return;
  store.set({ statusText: 'Analyzing classification...' });
  let answer;
  try {
    answer = await debugClassifyEmail({ accountId: state.activeAccountId, mailbox: openMailboxOf(state), uid: message.uid });
  } catch (error) {
    store.set({ statusText: failureText('Classification check failed: ', error) });
    return;
  }
  if (isOk(answer)) store.set({ classificationReportText: messageOf(answer), classificationReportOpen: true });
  else store.set({ statusText: messageOf(answer) });
}

export function requestUnsubscribe(store) {
  const state = store.get();
  const uid = openUid(state);
  if (uid === null) {
    store.set({ statusText: 'No message open to process.' });
    return;
  }
  store.refs.unsubscribeMailbox = openMailboxOf(state);
  store.set({ unsubscribeUid: uid, unsubscribeConfirmOpen: true });
}

export function cancelUnsubscribe(store) {
  store.set({ unsubscribeConfirmOpen: false, unsubscribeUid: null });
}

// Block & Unsubscribe, confirmed: the back end blocks the sender's domain
// and looks for an unsubscribe method; after a good answer the rules are
// reloaded (the new block rule), the result shows with its link, and the
// message moves to Spam. The account and mailbox are those of the message
// the user confirmed for: when the account was switched during the
// analysis the message is not moved, since the move would act on the
// account shown now.
export async function blockAndUnsubscribe(store) {
  const state = store.get();
  const uid = state.unsubscribeUid;
  const accountId = state.activeAccountId;
  if (uid === null || accountId === '' || !state.openMessage) return;
  const mailbox = store.refs.unsubscribeMailbox || openMailboxOf(state);
  store.set({ unsubscribeConfirmOpen: false, statusText: 'Analyzing email for unsubscribe...' });
  try {
    let answer;
    try {
      answer = await spamAndUnsubscribe({ accountId, mailbox, uid });
    } catch (error) {
      const text = failureText('Unsubscribe failed: ', error);
      store.set({ unsubscribeResultText: text, unsubscribeResultUrl: null, unsubscribeResultOpen: true, statusText: text });
      return;
    }
    const text = messageOf(answer);
    if (!isOk(answer)) {
      store.set({ unsubscribeResultText: text, unsubscribeResultUrl: null, unsubscribeResultOpen: true, statusText: text });
      return;
    }
    await store.actions.loadSortingRules(store);
    store.set({ unsubscribeResultText: text, unsubscribeResultUrl: unsubscribeLinkIn(text), unsubscribeResultOpen: true });
    if (store.get().activeAccountId !== accountId) return;
    store.set({ statusText: 'Moving to spam...' });
    await moveOneMessage(store, uid, 'spam', mailbox);
  } finally {
    store.set({ unsubscribeUid: null });
  }
}

// The result dialog's link button: the link goes to the browser (its
// answer and any rejection are ignored), then the dialog closes.
export function openUnsubscribeLink(store) {
  const url = store.get().unsubscribeResultUrl;
  if (url) openExternalUrl({ url }).catch(() => {});
  store.set({ unsubscribeResultOpen: false });
}

export function closeUnsubscribeResult(store) {
  store.set({ unsubscribeResultOpen: false });
}
