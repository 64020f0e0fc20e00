// The "Sync Devices Now" block under the settings tabs.
export function SyncNowBlock(_props) {
  return null;
}
