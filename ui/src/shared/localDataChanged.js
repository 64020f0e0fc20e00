// Tells the sync loop that a synced local record was changed here: the
// window event it listens for, without detail.
export const LOCAL_DATA_CHANGED = 'local-data-changed';

export function notifyLocalDataChanged() {
  window.dispatchEvent(new Event(LOCAL_DATA_CHANGED));
}
