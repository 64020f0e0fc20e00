// Fields of the mail view: the mailbox view, the message view and its
// actions.
import { registerState } from '../../store/store.js';

export function mailDefaults() {
  return {
    activeAccountId: '',
    selectedMailbox: 'INBOX',
    // Virtual-folder filter; empty means none.
    selectedFolder: 'INBOX',
    serverMailboxes: [],
    loadedHeaders: [],
    headersAccountId: '',
    headerLimit: 20000,
    messageSearch: '',
    // message_key → ticked.
    selectedKeys: {},
    openMessageKey: '',
    openMessage: null,
    // The last flag or move result, shown under the status while the
    // status set with it (lastActionStatus) stands.
    lastActionResult: null,
    lastActionStatus: '',
    serverSectionOpen: false,
    deleteConfirmOpen: false,
    pendingDeleteUid: null,
    bulkDeleteConfirmOpen: false,
    unsubscribeConfirmOpen: false,
    unsubscribeUid: null,
    unsubscribeResultOpen: false,
    unsubscribeResultText: '',
    unsubscribeResultUrl: null,
    rawSourceOpen: false,
    classificationReportOpen: false,
    classificationReportText: '',
    workingOverlayVisible: false,
    workingText: 'Working...',
  };
}

// Not drawn: copies that answers are compared with, updated at once, and
// the mailbox view's own bookkeeping.
export function mailRefs() {
  return {
    headerFetchInFlight: false,
    // The rows the page started with (showFirstRows), or null.
    firstRows: null,
    openMessageKey: '',
    // The mailbox of the message a pending Trash confirmation or Block &
    // Unsubscribe acts on, noted when it was asked for.
    pendingDeleteMailbox: '',
    unsubscribeMailbox: '',
    activeAccountId: '',
    selectedMailbox: 'INBOX',
    // The inbox watcher started ({accountId, stopPending}) or null.
    idleWatch: null,
    // The live tick subscription with its pending wait, or null.
    idleTicks: null,
    // A tick's reload is running.
    idleTickBusy: false,
    // A wait handed from one tick subscription to the next
    // ({accountId, deadline}), or null.
    idleTickCarried: null,
  };
}

registerState({ defaults: mailDefaults, refs: mailRefs });
