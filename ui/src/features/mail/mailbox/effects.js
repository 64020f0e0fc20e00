// The mailbox view's effects of the application root: the 150-ms mailbox
// list and the reset after an account or view change (which keeps the rows
// the page started with), the inbox watcher, the 100-ms header fetch (with
// the cached rows while the list is empty), the folder list of a new
// account, the renewal of the tick subscription, and the rules that close
// the open message. They
// follow the store directly rather than through the root's drawing, so a
// change of the headers or of the open message redraws nothing but the
// views that show it.
import { useEffect } from 'react';
import { imapIdleStart, imapIdleStop } from '../../../api/commands.js';
import { loadVirtualFolders } from '../folders/index.js';
import { uidFromMessageKey } from '../messageKey.js';
import { loadMailboxes, refreshHeaders, resetMailView, showCachedHeaders, showsFirstRows } from './index.js';
import { subscribeToTicks } from './ticks.js';

export const HEADER_FETCH_DELAY_MS = 100;
export const MAILBOX_LIST_DELAY_MS = 150;

const sameKeys = (a, b) => a.length === b.length && a.every((value, i) => Object.is(value, b[i]));

// Runs `run(state)` now (unless `onChangeOnly`) and again whenever the
// values `keysOf(state)` change, after the cleanup that the previous run
// returned. Effects made in order run in that order for one change, also
// when one of them changes the state itself.
function keyedEffect(store, keysOf, run, { onChangeOnly = false } = {}) {
  let keys = keysOf(store.get());
  let cleanup = onChangeOnly ? undefined : run(store.get());
  const unsubscribe = store.subscribe(() => {
    const next = keysOf(store.get());
    if (sameKeys(next, keys)) return;
    keys = next;
    cleanup?.();
    cleanup = run(store.get());
  });
  return () => {
    unsubscribe();
    cleanup?.();
  };
}

const mailViewLive = (state) => state.activeView === 'email' && state.activeAccountId !== '';

function delayed(ms, action) {
  const timer = setTimeout(action, ms);
  return () => clearTimeout(timer);
}

// The watcher of the active account's INBOX, stopped for the account it was
// started for. A stop is held back to the end of the turn: a remount that
// starts the same account again at once (React's strict mode) keeps the
// running watcher instead of stopping and starting it.
function watchInbox(store, state) {
  const refs = store.refs;
  const previous = refs.idleWatch;
  const accountId = state.activeAccountId;
  const live = mailViewLive(state);
  if (previous?.stopPending && live && previous.accountId === accountId) {
    previous.stopPending = false;
    return () => stopLater(refs, previous);
  }
  if (previous?.stopPending) stopNow(refs, previous);
  if (!live) return undefined;
  const watch = { accountId, stopPending: false };
  refs.idleWatch = watch;
  imapIdleStart({ accountId, mailbox: 'INBOX' }).catch(() => {});
  return () => stopLater(refs, watch);
}

function stopNow(refs, watch) {
  watch.stopPending = false;
  if (refs.idleWatch === watch) refs.idleWatch = null;
  imapIdleStop({ accountId: watch.accountId }).catch(() => {});
}

function stopLater(refs, watch) {
  watch.stopPending = true;
  queueMicrotask(() => {
    if (watch.stopPending && refs.idleWatch === watch) stopNow(refs, watch);
  });
}

// The open message closes when its account is no longer active or no
// loaded header has its UID. A load still under way keeps its key.
function checkOpenMessage(store, state) {
  const key = state.openMessageKey;
  if (key === '') return;
  const uid = uidFromMessageKey(key);
  const listed = uid !== null && state.loadedHeaders.some((header) => Number(header?.uid) === uid);
  if (key.split(':')[0] !== state.activeAccountId || !listed) store.set({ openMessageKey: '', openMessage: null });
}

export function startMailboxEffects(store) {
  const refs = store.refs;
  // Only the reset at mount keeps the rows the page started with; any
  // later change of account or view starts afresh.
  let mounted = false;
  const stops = [
    // The copies of what is shown now.
    keyedEffect(store, (s) => [s.activeAccountId, s.selectedMailbox], (s) => {
      refs.activeAccountId = s.activeAccountId;
      refs.selectedMailbox = s.selectedMailbox;
    }),
    // In this order after an account change: the reset with the mailbox
    // list, the watcher, the header fetch, the folder list.
    keyedEffect(store, (s) => [s.activeAccountId, s.activeView], (s) => {
      const atMount = !mounted;
      mounted = true;
      if (!mailViewLive(s)) return undefined;
      // The rows the page started with are the fresh view of their account.
      if (!(atMount && showsFirstRows(store, s))) resetMailView(store);
      return delayed(MAILBOX_LIST_DELAY_MS, () => loadMailboxes(store));
    }),
    keyedEffect(store, (s) => [s.activeAccountId, s.activeView], (s) => watchInbox(store, s)),
    keyedEffect(store, (s) => [s.activeAccountId, s.activeView, s.selectedMailbox, s.headerLimit], (s) =>
      mailViewLive(s)
        ? delayed(HEADER_FETCH_DELAY_MS, () => {
            refreshHeaders(store);
            showCachedHeaders(store);
          })
        : undefined,
    ),
    // The start-up loads the first list.
    keyedEffect(store, (s) => [s.activeAccountId], () => void loadVirtualFolders(store), { onChangeOnly: true }),
    keyedEffect(store, (s) => [s.activeAccountId, s.selectedMailbox, s.headerLimit, s.openMessageKey], () =>
      subscribeToTicks(store, refreshHeaders),
    ),
    // A folder change, by any means, closes the message and clears the
    // ticks.
    keyedEffect(
      store,
      (s) => [s.selectedFolder],
      () => {
        refs.openMessageKey = '';
        store.set({ openMessageKey: '', openMessage: null, selectedKeys: {} });
      },
      { onChangeOnly: true },
    ),
    keyedEffect(store, (s) => [s.loadedHeaders, s.openMessageKey, s.activeAccountId], (s) => checkOpenMessage(store, s)),
  ];
  return () => {
    for (const stop of stops.reverse()) stop();
  };
}

export function useMailboxEffects(store) {
  useEffect(() => startMailboxEffects(store), [store]);
}
