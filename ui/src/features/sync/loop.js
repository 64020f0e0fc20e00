// The periodic device-sync loop of the mounted root: a round trip at once,
// then 30 000 ms after each one ends, and 5 000 ms after the last of a burst
// of local edits (the window event "local-data-changed"). Runs never
// overlap and a failed round trip is retried on the same schedule, silently.
// What the page reloads after a round trip that brought rows from other
// devices is the sync loop's own work and not done here yet.
import { syncRoundtrip } from '../../api/commands.js';

export const SYNC_PAUSE_MS = 30000;
export const LOCAL_EDIT_DELAY_MS = 5000;
export const LOCAL_DATA_CHANGED = 'local-data-changed';

export function startSyncLoop() {
  let timer = null;
  let disposed = false;
  let inFlight = false;

  function scheduleSync(delay) {
    if (disposed) return;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(runScheduledSync, delay);
  }

  async function runScheduledSync() {
    timer = null;
    if (disposed || inFlight) return;
    inFlight = true;
    try {
      await syncRoundtrip();
    } catch {
      // Tried again on the regular schedule.
    } finally {
      inFlight = false;
      scheduleSync(SYNC_PAUSE_MS);
    }
  }

  const onLocalDataChanged = () => scheduleSync(LOCAL_EDIT_DELAY_MS);
  window.addEventListener(LOCAL_DATA_CHANGED, onLocalDataChanged);
  runScheduledSync();

  return () => {
    disposed = true;
    window.removeEventListener(LOCAL_DATA_CHANGED, onLocalDataChanged);
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}
