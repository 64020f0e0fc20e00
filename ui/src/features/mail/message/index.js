// Opening and moving single messages: used by the message list, the message
// view's actions and the narrow layout.
import {
  failureText,
  imapClearCache,
  imapFetchMessage,
  imapMoveMessages,
  imapReadRawSource,
  isOk,
  messageOf,
} from '../../../api/commands.js';
import { makeMessageKey } from '../messageKey.js';
import { actionResult, closeMessage, learnMoveTarget, moveTargetFor } from '../shared/index.js';
import { isLatestOpen, listShows, mailboxOf, openMailboxOf } from './rules.js';

const now = () => globalThis.performance?.now?.() ?? Date.now();

// Opens the message with that UID in the given mailbox (else the selected
// one). Only the answer to the latest request is applied: the copy of the
// key in `refs` changes at once, before any redraw, so an answer that
// arrives after a newer request (or a folder change, which clears the copy)
// is dropped. The record comes without the message's source, which can be
// many times the body: openMessageSource reads it when it is needed.
export async function openMessageByUid(store, uid, mailbox) {
  const state = store.get();
  const accountId = state.activeAccountId;
  if (accountId === '') {
    store.set({ statusText: 'No account selected.' });
    return;
  }
  const box = mailboxOf(mailbox, state.selectedMailbox);
  const key = makeMessageKey(accountId, box, uid);
  store.refs.openMessageKey = key;
  store.set({ openMessageKey: key, openMessage: null, statusText: `Loading message ${uid}...` });
  const started = now();
  let answer;
  try {
    answer = await imapFetchMessage({ accountId, mailbox: box, uid, withSource: false });
  } catch (error) {
    if (!isLatestOpen(store.refs, key)) return;
    store.refs.openMessageKey = '';
    store.set({ statusText: failureText('Load message failed(invoke): ', error), openMessage: null, openMessageKey: '' });
    return;
  }
  if (!isLatestOpen(store.refs, key)) return;
  const statusText = `${messageOf(answer)} (${Math.round(now() - started)}ms)`;
  if (!isOk(answer)) {
    store.refs.openMessageKey = '';
    store.set({ statusText, openMessage: null, openMessageKey: '' });
    return;
  }
  // The back end has marked the message read.
  store.set((current) => ({
    statusText,
    openMessage: answer,
    loadedHeaders: listShows(current, accountId, box)
      ? current.loadedHeaders.map((header) => (Number(header?.uid) === Number(uid) && header.seen !== true ? { ...header, seen: true } : header))
      : current.loadedHeaders,
  }));
}

// The source of the open message (for the raw-source window and the reply
// headers): the record's own, else read from the cache and kept in the
// record while the same message stays open. Should the cache no longer hold
// it, the whole record is asked for, as opening once gave it.
export async function openMessageSource(store) {
  const state = store.get();
  const message = state.openMessage;
  if (!message) return '';
  if (typeof message.raw_source === 'string') return message.raw_source;
  const args = { accountId: state.activeAccountId, mailbox: openMailboxOf(state), uid: message.uid };
  let source = null;
  try {
    const read = await imapReadRawSource(args);
    if (isOk(read)) source = String(read.raw_source ?? '');
    else {
      const whole = await imapFetchMessage(args);
      if (isOk(whole)) source = String(whole.raw_source ?? '');
    }
  } catch {
    source = null;
  }
  if (source === null) return '';
  store.set((current) => (current.openMessage === message ? { openMessage: { ...message, raw_source: source } } : null));
  return source;
}

// Moves one message to the Archive, Spam or Trash target of the account.
// `mailbox` is the mailbox of the message acted on (the open message's, or
// in the narrow layout the shown one's): the move names it, and after a
// successful move only that (mailbox, UID) leaves the header list, so a
// mailbox switched meanwhile keeps its own message with the same UID.
// Resolves with the move's answer (undefined when the call was rejected or
// there is no account).
export async function moveOneMessage(store, uid, kind, mailbox) {
  const state = store.get();
  const accountId = state.activeAccountId;
  if (accountId === '') return undefined;
  const source = mailboxOf(mailbox, state.selectedMailbox);
  const targetMailbox = moveTargetFor(state, kind);
  let answer;
  try {
    answer = await imapMoveMessages({ accountId, mailbox: source, uids: [uid], targetMailbox });
  } catch (error) {
    store.set({ statusText: failureText('Move failed: ', error) });
    return undefined;
  }
  learnMoveTarget(store, accountId, targetMailbox, answer);
  actionResult(store, answer, messageOf(answer, 'Move complete.'));
  if (!isOk(answer)) return answer;
  // The back end copied the cached row to the target under the source's
  // UID; the target's list is fetched anew when it is shown. The message
  // has moved whatever this answers, so its failure changes nothing here.
  try {
    await imapClearCache({ accountId, mailbox: targetMailbox });
  } catch {
    // ignored: see above
  }
  closeMessage(store);
  store.set((current) =>
    listShows(current, accountId, source)
      ? { loadedHeaders: current.loadedHeaders.filter((header) => Number(header?.uid) !== Number(uid)) }
      : null,
  );
  return answer;
}
