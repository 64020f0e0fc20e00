// The start-up sync sequence, once per page load: mark the local data for a
// first sync where sync is on, then one round trip. Results and failures
// are ignored; the loop's own first run goes ahead regardless.
import { syncBootstrapLocalData, syncRoundtrip } from '../../api/commands.js';

export async function runStartupSync() {
  try {
    await syncBootstrapLocalData();
  } catch {
    // Ignored.
  }
  try {
    await syncRoundtrip();
  } catch {
    // Ignored.
  }
}
