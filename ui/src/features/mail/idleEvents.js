// Events of the inbox watcher ({accountId, mailbox, type, message}). A
// "tick" of the active account (re)starts a 1200-ms wait; when it ends the
// headers are reloaded, unless a message is open or an earlier tick's
// reload is still running. The root listens for as long as it lives; the
// wait belongs to the mail view's tick subscription (mailbox/ticks.js).

export const TICK_WAIT_MS = 1200;

async function runTick(store, subscription) {
  subscription.timer = null;
  const refs = store.refs;
  if (refs.idleTickBusy) return;
  refs.idleTickBusy = true;
  try {
    if (store.get().openMessageKey === '') await subscription.reload(store);
  } finally {
    refs.idleTickBusy = false;
  }
}

export function handleImapIdleEvent(store, payload) {
  const subscription = store.refs.idleTicks;
  if (!subscription || payload === null || typeof payload !== 'object') return;
  if (payload.type !== 'tick' || payload.accountId !== store.get().activeAccountId) return;
  clearTimeout(subscription.timer);
  subscription.timer = setTimeout(() => runTick(store, subscription), TICK_WAIT_MS);
}
