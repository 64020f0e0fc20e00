// Opening and moving single messages.
// Placeholders until the message view is built.
import { makeMessageKey } from '../messageKey.js';

export async function openMessageByUid(store, uid, mailbox) {
  const state = store.get();
  const key = makeMessageKey(state.activeAccountId, mailbox ?? state.selectedMailbox, uid);
  store.refs.openMessageKey = key;
  store.set({ openMessageKey: key });
}

export async function moveOneMessage(_store, _uid, _kind, _mailbox) {}
