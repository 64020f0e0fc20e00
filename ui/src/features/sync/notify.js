// Tells the sync loop that a synced local record was changed here.
import { LOCAL_DATA_CHANGED } from './loop.js';

export function notifyLocalDataChanged() {
  window.dispatchEvent(new Event(LOCAL_DATA_CHANGED));
}
