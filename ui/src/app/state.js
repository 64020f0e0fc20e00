// Fields of the application root and the desktop frame.
import { registerState } from '../store/store.js';
import { deviceClassFor } from './deviceClass.js';

export const DEFAULT_FOLDER_PANE_WIDTH = 260;

export function frameDefaults(width) {
  return {
    deviceClass: deviceClassFor(width),
    // "email" (the mail view) or "settings".
    activeView: 'email',
    // "accounts", "theme", "ai", "sorting" or "vendors".
    settingsTab: 'accounts',
    // What fills the settings editor pane: "none", "account", "vendor",
    // "sorting-rule" or "theme".
    editorModal: 'none',
    statusText: 'Ready',
    accountMenuOpen: false,
    folderPaneWidth: DEFAULT_FOLDER_PANE_WIDTH,
  };
}

// Not drawn.
export function frameRefs() {
  return {
    // Set just before a switch to the settings view that opens an editor at
    // the same time; the settings-tab reset consumes it.
    skipNextEditorReset: false,
    // The splitter drag in progress: type null (none) or "left".
    splitterDrag: { type: null, startX: 0, startLeft: DEFAULT_FOLDER_PANE_WIDTH },
    // The account menu's button, for the listeners that close the menu.
    accountMenuButton: null,
    // The start-up loads run once per page load, whatever mounts the root.
    startupIssued: false,
    // What the mounted root keeps running (the sync loop, the idle
    // listener), by name; see useRootService.
    services: {},
  };
}

registerState({ defaults: frameDefaults, refs: frameRefs });
