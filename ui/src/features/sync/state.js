// Fields of the Sync Devices Now button.
import { registerState } from '../../store/store.js';

export function syncDefaults() {
  return { syncStatusText: '', syncBusy: false };
}

registerState({ defaults: syncDefaults });
