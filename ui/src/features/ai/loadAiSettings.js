// Takes the stored AI settings; any failure is silent and keeps the
// defaults.
import { aiGetSettings, isOk } from '../../api/commands.js';

export async function loadAiSettings(store) {
  let result;
  try {
    result = await aiGetSettings();
  } catch {
    return;
  }
  const settings = isOk(result) ? result.settings : null;
  if (settings !== null && typeof settings === 'object' && !Array.isArray(settings)) {
    store.set({ aiSettings: settings });
  }
}
