// "Sync Devices Now": mark every live record pending, then one round trip.
// Neither result is examined; a rejection of either shows under the button
// (the round trip is skipped when marking rejects). The text stays until
// the next click. The loop's timer and in-flight flag are not touched.
import { syncMarkAllPending, syncRoundtrip } from '../../api/commands.js';

export async function syncDevicesNow(store) {
  if (store.get().syncBusy) return;
  store.set({ syncBusy: true, syncStatusText: 'Syncing...' });
  try {
    await syncMarkAllPending();
    await syncRoundtrip();
    store.set({ syncStatusText: 'Sync complete' });
  } catch (error) {
    store.set({ syncStatusText: `Sync failed: ${String(error)}` });
  } finally {
    store.set({ syncBusy: false });
  }
}
