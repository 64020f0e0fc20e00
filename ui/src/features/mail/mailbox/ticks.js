// The mail view's subscription to the inbox watcher's ticks: renewed
// whenever the account, the shown mailbox, the header limit or the open
// message change, which cancels a pending wait (idleEvents.js receives the
// ticks).
export function subscribeToTicks(store, reload) {
  const subscription = { timer: null, reload };
  store.refs.idleTicks = subscription;
  return () => {
    clearTimeout(subscription.timer);
    subscription.timer = null;
    if (store.refs.idleTicks === subscription) store.refs.idleTicks = null;
  };
}
