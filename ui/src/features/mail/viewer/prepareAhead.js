// Preparing ahead: while the page is left alone, the messages the user is
// likely to open next (the row after the open one, or the first row while
// none is open, and the newest unread row) are read without being marked
// seen and their bodies prepared into the kept preparations, so that their
// first opening takes what a second one does. Nothing is shown and nothing
// remote is loaded: a body is prepared blocked, as an opening first shows
// it. One message at a time, after the page has been quiet for a while and
// in its idle time; an opening by the user, a change of account or mailbox
// stops what is under way at its next slice, and a body being prepared for
// the frame makes it wait.
import { imapFetchMessage, isOk, listOf } from '../../../api/commands.js';
import { selectVisibleHeaders, shownMailbox } from '../mailbox/index.js';
import { makeMessageKey, uidFromMessageKey } from '../messageKey.js';
import { STREAMED_FROM, preparingShownBody } from './MessageBodyView.jsx';
import { runInSlices } from '../../../shared/slices.js';
import {
  BLOCKED,
  KEPT_CHARACTERS,
  keepPreparation,
  keepRemoteContent,
  keptPreparation,
  keptRemoteContent,
  prepareBodyHtmlInSlices,
  remoteContentDetection,
} from './prepare.js';

// How long the page must have been quiet (no opening, no new list) before
// a message is read ahead.
export const AHEAD_QUIET_MS = 400;
// How many messages are prepared ahead of one state of the list.
export const AHEAD_COUNT = 2;
// The longest body prepared ahead: kept with its parts it takes about three
// times its length of the kept preparations' budget, so the bodies
// prepared ahead hold half of it at most, and what the user opened keeps
// the rest.
export const AHEAD_LONGEST = Math.floor(KEPT_CHARACTERS / (2 * AHEAD_COUNT * 3));
// How often a read-ahead waiting for a shown body's preparation looks again.
const BUSY_LOOK_MS = 50;

// Counts messages read ahead and bodies kept by it (read by the tests and
// the bench: an opening then finds its body ready).
export const aheadWork = { reads: 0, kept: 0 };

// The messages to prepare ahead for a state, in order: {accountId, mailbox,
// uid, key}; the open message is never one of them.
export function aheadCandidates(state) {
  if (state.activeView !== 'email' || state.activeAccountId === '' || state.deviceClass === 'mobile') return [];
  const rows = listOf(selectVisibleHeaders(state));
  if (rows.length === 0) return [];
  const accountId = state.activeAccountId;
  const mailbox = shownMailbox(state);
  const openKey = state.openMessageKey;
  const openUid = openKey !== '' && openKey === makeMessageKey(accountId, mailbox, uidFromMessageKey(openKey))
    ? uidFromMessageKey(openKey)
    : null;
  const at = openUid === null ? -1 : rows.findIndex((header) => Number(header?.uid) === openUid);
  const next = rows[at + 1];
  let newestUnread = null;
  for (const header of rows) {
    if (!header || header.seen === true || Number(header.uid) === openUid) continue;
    if (newestUnread === null || Number(header.uid) > Number(newestUnread.uid)) newestUnread = header;
  }
  const out = [];
  for (const header of [next, newestUnread]) {
    if (!header || out.length === AHEAD_COUNT) continue;
    const uid = Number(header.uid);
    if (!Number.isFinite(uid) || uid === openUid || out.some((c) => c.uid === uid)) continue;
    out.push({ accountId, mailbox, uid, key: makeMessageKey(accountId, mailbox, uid) });
  }
  return out;
}

// Prepares a body as an opening of it would and keeps it (with its parts
// for a body shown as its parts are ready, and whether it refers to remote
// content). Resolves with whether it is kept; a body kept already is left
// as it is.
export async function prepareAndKeep(html, cancelled = () => false, pause = undefined) {
  if (keptPreparation(html, BLOCKED) !== null) return true;
  const streamed = html.length > STREAMED_FROM;
  const parts = [];
  let whole = false;
  const onPart = streamed
    ? (part) => {
        if (part.kind === 'whole') whole = true;
        else parts.push(part);
      }
    : undefined;
  const body = await prepareBodyHtmlInSlices(html, BLOCKED, cancelled, undefined, onPart, pause).catch(() => null);
  if (body === null || cancelled()) return false;
  keepPreparation(html, BLOCKED, body, streamed && !whole ? parts : null);
  if (keptRemoteContent(html) === null) {
    const found = await runInSlices(remoteContentDetection(html), cancelled, pause).catch(() => null);
    if (found !== null) keepRemoteContent(html, found);
  }
  return true;
}

function whenIdle(run) {
  if (typeof globalThis.requestIdleCallback === 'function') {
    const id = globalThis.requestIdleCallback(run, { timeout: 1000 });
    return () => globalThis.cancelIdleCallback?.(id);
  }
  const timer = setTimeout(run, 0);
  return () => clearTimeout(timer);
}

// While a shown body is being prepared, a promise that resolves once none
// is; else null.
function waitForShownBodies() {
  if (!preparingShownBody()) return null;
  return new Promise((resolve) => {
    const look = () => (preparingShownBody() ? setTimeout(look, BUSY_LOOK_MS) : resolve());
    setTimeout(look, BUSY_LOOK_MS);
  });
}

// Runs the preparing ahead for the store's state until the returned stop
// is called. `read` is how a message is read (the command by default).
export function startPrepareAhead(store, { quietMs = AHEAD_QUIET_MS, read = imapFetchMessage } = {}) {
  // Messages read ahead (or found without an HTML body) since the account
  // or mailbox last changed.
  const done = new Set();
  let job = null;
  let cancelWait = () => {};
  let place = null;
  let list = null;
  // The open message's key, and whether it is still loading.
  let openKey = null;
  let openLoading = null;
  let stopped = false;

  const schedule = () => {
    cancelWait();
    if (stopped) return;
    const timer = setTimeout(() => {
      cancelWait = whenIdle(runNext);
    }, quietMs);
    cancelWait = () => clearTimeout(timer);
  };

  const cancelJob = () => {
    if (job === null) return;
    job.cancelled = true;
    done.delete(job.key);
    job = null;
  };

  async function runNext() {
    cancelWait = () => {};
    const state = store.get();
    if (stopped || job !== null) return;
    // The user's own opening goes first.
    if (state.openMessageKey !== '' && state.openMessage === null) return;
    const next = aheadCandidates(state).find((candidate) => !done.has(candidate.key));
    if (!next) return;
    const mine = { cancelled: false, key: next.key };
    job = mine;
    done.add(next.key);
    const cancelled = () => mine.cancelled;
    try {
      await waitForShownBodies();
      if (cancelled()) return;
      aheadWork.reads += 1;
      const answer = await read({
        accountId: next.accountId,
        mailbox: next.mailbox,
        uid: next.uid,
        withSource: false,
        markSeen: false,
      });
      if (cancelled() || !isOk(answer)) return;
      const html = answer.has_html === true ? String(answer.body_html ?? '') : '';
      if (html === '' || html.length > AHEAD_LONGEST) return;
      if (await prepareAndKeep(html, cancelled, waitForShownBodies)) aheadWork.kept += 1;
    } catch {
      // A failed read is the opening's to report, when the user asks.
    } finally {
      if (job === mine) {
        job = null;
        schedule();
      }
    }
  }

  const onChange = () => {
    const state = store.get();
    const nowPlace = `${state.activeView}\n${state.activeAccountId}\n${shownMailbox(state)}`;
    const nowList = selectVisibleHeaders(state);
    const nowOpenKey = state.openMessageKey;
    const nowOpenLoading = state.openMessage === null;
    if (nowPlace === place && nowList === list && nowOpenKey === openKey && nowOpenLoading === openLoading) return;
    if (nowPlace !== place) done.clear();
    // An opening (or another place) stops the message under way.
    if (nowPlace !== place || (openKey !== null && nowOpenKey !== openKey)) cancelJob();
    place = nowPlace;
    list = nowList;
    openKey = nowOpenKey;
    openLoading = nowOpenLoading;
    schedule();
  };

  const unsubscribe = store.subscribe(onChange);
  onChange();
  return () => {
    stopped = true;
    unsubscribe();
    cancelWait();
    cancelJob();
  };
}
