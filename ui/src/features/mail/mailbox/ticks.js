// The mail view's subscription to the inbox watcher's ticks: renewed
// whenever the account, the shown mailbox, the header limit or the open
// message change (idleEvents.js receives the ticks). A pending wait goes on
// across a renewal for the same account and ends when it would have ended;
// one of another account is dropped.
import { runTick } from '../idleEvents.js';

export function subscribeToTicks(store, reload) {
  const refs = store.refs;
  const { activeAccountId: accountId } = store.get();
  const subscription = { timer: null, deadline: 0, reload };
  refs.idleTicks = subscription;
  const carried = refs.idleTickCarried;
  refs.idleTickCarried = null;
  if (carried?.accountId === accountId) {
    subscription.deadline = carried.deadline;
    subscription.timer = setTimeout(() => runTick(store, subscription), Math.max(0, carried.deadline - Date.now()));
  }
  return () => {
    if (subscription.timer !== null && subscription.deadline !== 0) {
      refs.idleTickCarried = { accountId, deadline: subscription.deadline };
    }
    clearTimeout(subscription.timer);
    subscription.timer = null;
    if (refs.idleTicks === subscription) refs.idleTicks = null;
  };
}
