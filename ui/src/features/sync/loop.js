// The periodic device-sync loop of the mounted root: a round trip at once,
// then 30 000 ms after each one ends, and 5 000 ms after the last of a burst
// of local edits (the window event "local-data-changed"). Runs never
// overlap (a timer that fires during a run does nothing) and a failed round
// trip is retried on the same schedule, silently. A round trip refused
// because no sync service is configured arms nothing: with no service the
// loop stays still (an idle window then does no work every 30 s) until a
// local edit brings a run again, which finds the service once one is set
// and goes on from there. After a round trip that brought rows from other
// devices the affected lists are reloaded, one after the other.
import { syncRoundtrip } from '../../api/commands.js';
import { LOCAL_DATA_CHANGED } from '../../shared/localDataChanged.js';

export { LOCAL_DATA_CHANGED };

export const SYNC_PAUSE_MS = 30000;
export const LOCAL_EDIT_DELAY_MS = 5000;

// The start of the back end's refusal when no sync service is set.
export const NOT_CONFIGURED = 'Sync is not configured';
const notConfigured = (error) => String(error ?? '').startsWith(NOT_CONFIGURED);

// The counts of a round-trip answer that bring a reload, in the order the
// reloads run.
export const RELOAD_ORDER = Object.freeze([
  ['remote_vendors', 'vendors'],
  ['remote_contacts', 'contacts'],
  ['remote_sorting_rules', 'sortingRules'],
  ['remote_accounts', 'accounts'],
  ['remote_saved_themes', 'themes'],
]);

// A missing or null count (or anything that is no positive number) is 0.
const broughtRows = (answer, key) => {
  const count = answer !== null && typeof answer === 'object' ? answer[key] : undefined;
  return typeof count === 'number' && count > 0;
};

// The loop with everything it uses given: `roundtrip()` (a promise),
// `reloads` (name → function returning a promise), `target` (where the
// event is heard), `setTimer(fn, ms)` / `clearTimer(handle)`. Returns the
// function that ends it: no timer, listener or later re-arm is left, and a
// run in flight finishes without arming anything.
export function createSyncLoop({ roundtrip, reloads, target, setTimer, clearTimer }) {
  let timer = null;
  let disposed = false;
  let inFlight = false;

  function scheduleSync(delay) {
    if (disposed) return;
    if (timer !== null) clearTimer(timer);
    timer = setTimer(runScheduledSync, delay);
  }

  async function runScheduledSync() {
    timer = null;
    if (disposed || inFlight) return;
    inFlight = true;
    let again = true;
    try {
      const answer = await roundtrip();
      for (const [key, name] of RELOAD_ORDER) {
        if (!broughtRows(answer, key)) continue;
        try {
          await reloads[name]();
        } catch {
          // A reload reports its own failure; the run goes on.
        }
      }
    } catch (error) {
      // Tried again on the regular schedule, unless there is no service.
      again = !notConfigured(error);
    } finally {
      inFlight = false;
      if (again) scheduleSync(SYNC_PAUSE_MS);
    }
  }

  const onLocalDataChanged = () => scheduleSync(LOCAL_EDIT_DELAY_MS);
  target.addEventListener(LOCAL_DATA_CHANGED, onLocalDataChanged);
  runScheduledSync();

  return () => {
    disposed = true;
    target.removeEventListener(LOCAL_DATA_CHANGED, onLocalDataChanged);
    if (timer !== null) clearTimer(timer);
    timer = null;
  };
}

// The loop of the page: the real round trip, timers and window; `reloads`
// (name → function returning a promise, the names of RELOAD_ORDER) are the
// page's list loads, handed in by the root.
export function startSyncLoop(reloads) {
  return createSyncLoop({
    roundtrip: () => syncRoundtrip(),
    reloads,
    target: window,
    setTimer: (run, delay) => setTimeout(run, delay),
    clearTimer: (handle) => clearTimeout(handle),
  });
}
