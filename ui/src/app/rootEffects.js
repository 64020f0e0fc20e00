// The effects of the application root: the layout class, the document
// background, the settings-tab reset, the window listeners of the splitter
// and the account menu, and the start-up calls. Every listener is added
// once at mount and removed at unmount.
import { useEffect } from 'react';
import { loadAccounts } from '../features/accounts/loadAccounts.js';
import { loadAiSettings } from '../features/ai/loadAiSettings.js';
import { loadContacts } from '../features/contacts/loadContacts.js';
import { loadVirtualFolders } from '../features/mail/folders/index.js';
import { applyStoredLanguage } from '../features/language/applyStoredLanguage.js';
import { startImapIdleListener } from '../features/mail/idleListener.js';
import { loadSortingRules } from '../features/rules/loadSortingRules.js';
import { startSyncLoop } from '../features/sync/loop.js';
import { loadThemes } from '../features/theme/handlers.js';
import { runStartupSync } from '../features/sync/startupSync.js';
import { loadVendors } from '../features/vendors/loadVendors.js';
import { ACCOUNT_MENU_POPOVER_ID } from '../frame/AccountMenu.jsx';
import { endSplitterDrag, moveSplitterDrag } from '../frame/splitter.js';
import { drawingTheme } from '../theme/drawingTheme.js';
import { deviceClassFor } from './deviceClass.js';
import { resetSettingsEditor } from './openSettings.js';
import { acquireService } from './rootServices.js';
import { useAppState } from '../store/store.js';
import { isEscapeKey } from '../controls/dialogFocus.js';

// Adds each listener of `handlers` (event type → function) to `target`;
// returns the function that removes them all.
function listenAll(target, handlers) {
  for (const [type, handler] of Object.entries(handlers)) target.addEventListener(type, handler);
  return () => {
    for (const [type, handler] of Object.entries(handlers)) target.removeEventListener(type, handler);
  };
}

export function useDeviceClass(store) {
  useEffect(() => {
    const update = () => store.set({ deviceClass: deviceClassFor(window.innerWidth) });
    update();
    return listenAll(window, { resize: update });
  }, [store]);
}

// The document root and body take the page background, also outside the
// drawn layout.
export function useDocumentBackground() {
  const background = drawingTheme(useAppState((state) => state.activeTheme)).bodyBackground;
  useEffect(() => {
    document.documentElement.style.background = background ?? '';
    document.body.style.background = background ?? '';
  }, [background]);
}

export function useSettingsTabReset(store) {
  const activeView = useAppState((state) => state.activeView);
  const settingsTab = useAppState((state) => state.settingsTab);
  useEffect(() => {
    resetSettingsEditor(store);
  }, [store, activeView, settingsTab]);
}

export function useSplitterListeners(store) {
  useEffect(
    () =>
      listenAll(window, {
        mousemove: (event) => moveSplitterDrag(store, event),
        mouseup: () => endSplitterDrag(store),
      }),
    [store],
  );
}

// While the account menu is open, a press outside the popover and outside
// the account button closes it (a press on the button is left to its own
// toggle), and Escape closes it and returns focus to the button.
export function useAccountMenuClosing(store) {
  useEffect(() => {
    const onPress = (event) => {
      if (!store.get().accountMenuOpen) return;
      const target = event.target;
      if (target instanceof Node) {
        if (document.getElementById(ACCOUNT_MENU_POPOVER_ID)?.contains(target)) return;
        if (store.refs.accountMenuButton?.contains(target)) return;
      }
      store.set({ accountMenuOpen: false });
    };
    const onKey = (event) => {
      if (!isEscapeKey(event) || !store.get().accountMenuOpen) return;
      store.set({ accountMenuOpen: false });
      store.refs.accountMenuButton?.focus();
    };
    return listenAll(document, { mousedown: onPress, keydown: onKey });
  }, [store]);
}

// The lists the sync loop reloads after a round trip that brought rows.
const syncReloads = (store) => ({
  vendors: () => loadVendors(store),
  contacts: () => loadContacts(store),
  sortingRules: () => loadSortingRules(store),
  accounts: () => loadAccounts(store),
  themes: () => loadThemes(store),
});

// The start-up calls, issued in this order without waiting for one another.
// The sync loop (1) and the idle listener (9) belong to the mounted root;
// the others run once per page load.
export function useStartup(store) {
  useEffect(() => {
    const refs = store.refs;
    const first = !refs.startupIssued;
    refs.startupIssued = true;
    const releaseLoop = acquireService(refs, 'syncLoop', () => startSyncLoop(syncReloads(store)));
    if (first) {
      loadAccounts(store);
      loadThemes(store);
      loadContacts(store);
      loadVendors(store);
      loadAiSettings(store);
      loadSortingRules(store);
      runStartupSync();
    }
    const releaseIdle = acquireService(refs, 'imapIdle', () => startImapIdleListener(store));
    if (first) {
      applyStoredLanguage();
      loadVirtualFolders(store);
    }
    return () => {
      releaseIdle();
      releaseLoop();
    };
  }, [store]);
}
