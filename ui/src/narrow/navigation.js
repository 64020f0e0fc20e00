// Which view the narrow layout shows, how the back button and the right
// swipe leave it, and where each of the five sliding panels stands.

// The view goBack leads to, and whether the shown message is dropped. The
// account editor returns to the accounts page.
export function goBackFrom(view) {
  switch (view) {
    case 'message':
      return { view: 'list', clearMessage: true };
    case 'account-edit':
      return { view: 'settings-detail', settingsTab: 'accounts' };
    case 'settings-detail':
      return { view: 'settings' };
    case 'settings':
      return { view: 'list' };
    default:
      return null;
  }
}

// Each panel's place as a multiple of the width: 0 in place, -1 one width
// to the left, 1 one width to the right.
export function panelOffsets(view) {
  const deeperSettings = view === 'settings-detail' || view === 'account-edit';
  return {
    list: view === 'list' ? 0 : -1,
    message: view === 'message' ? 0 : 1,
    settingsMenu: view === 'settings' ? 0 : deeperSettings ? -1 : 1,
    settingsPage: view === 'settings-detail' ? 0 : view === 'account-edit' ? -1 : 1,
    accountEditor: view === 'account-edit' ? 0 : 1,
  };
}

export const PULL_DISTANCE = 80;
export const SWIPE_DISTANCE = 50;

// What a finished touch does: "refresh" (a pull down in the list while no
// refresh runs and none was started by this touch sequence), "back" (a
// right swipe), or null.
export function touchGesture({ dx, dy, view, refreshing, triggered }) {
  if (view === 'list' && dy > PULL_DISTANCE && Math.abs(dy) > Math.abs(dx) && !refreshing && !triggered) {
    return 'refresh';
  }
  if (Math.abs(dx) > Math.abs(dy) && Math.abs(dx) > SWIPE_DISTANCE && dx > 0) return 'back';
  return null;
}

export const SETTINGS_TAB_KEYS = {
  accounts: 'settings.tabs.accounts',
  theme: 'settings.tabs.theme',
  ai: 'settings.tabs.ai',
  sorting: 'settings.tabs.sorting',
};
