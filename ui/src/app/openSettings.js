// Enters the settings view on the accounts tab, closing the account menu.
export function openSettings(store) {
  store.set({ activeView: 'settings', settingsTab: 'accounts', accountMenuOpen: false });
}

// Whenever the settings tab or the view changes (and once at mount): in the
// settings view the editor pane closes, except after the one switch that
// asked to keep its editor open (skipNextEditorReset), which is consumed.
// Leaving the settings view does not touch the editor pane.
export function resetSettingsEditor(store) {
  if (store.get().activeView !== 'settings') return;
  if (store.refs.skipNextEditorReset) {
    store.refs.skipNextEditorReset = false;
    return;
  }
  store.set({ editorModal: 'none' });
}
