// Events of the inbox watcher ({accountId, mailbox, type, message}). A
// "tick" of the active account (re)starts a 1200-ms wait; when it ends the
// headers are reloaded, unless an earlier tick's reload is still running.
// An open message stays open through the reload: the list gains the new
// headers while the message, its frame and the list's scroll stay as they
// are. The root listens for as long as it lives; the wait belongs to the
// mail view's tick subscription (mailbox/ticks.js).

export const TICK_WAIT_MS = 1200;

export async function runTick(store, subscription) {
  subscription.timer = null;
  subscription.deadline = 0;
  const refs = store.refs;
  if (refs.idleTickBusy) return;
  refs.idleTickBusy = true;
  try {
    await subscription.reload(store);
  } finally {
    refs.idleTickBusy = false;
  }
}

export function handleImapIdleEvent(store, payload) {
  const subscription = store.refs.idleTicks;
  if (!subscription || payload === null || typeof payload !== 'object') return;
  if (payload.type !== 'tick' || payload.accountId !== store.get().activeAccountId) return;
  clearTimeout(subscription.timer);
  subscription.deadline = Date.now() + TICK_WAIT_MS;
  subscription.timer = setTimeout(() => runTick(store, subscription), TICK_WAIT_MS);
}
