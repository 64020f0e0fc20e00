// Fields of the Sync Devices Now button.
export function syncDefaults() {
  return { syncStatusText: '', syncBusy: false };
}
