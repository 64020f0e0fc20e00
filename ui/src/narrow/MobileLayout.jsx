// The application root's narrow branch: the page background and font, the
// page-wide style sheet, MobileShell fed from the application state and the
// handlers of the other views, and the narrow compose window while compose
// is open. Nothing of the desktop frame is drawn here.
import { useCallback, useLayoutEffect, useMemo } from 'react';
import { useAppState, useAppStore } from '../store/store.js';
import { useDrawingTheme } from '../theme/useDrawingTheme.js';
import { loadAccounts, moveAccountDown, moveAccountUp } from '../features/accounts/handlers.js';
import { saveAiSettings, setAiSettings, testAiConnection } from '../features/ai/handlers.js';
import { startNewMessage } from '../features/compose/index.js';
import { MobileComposeWindow } from '../features/compose/MobileComposeWindow.jsx';
import { selectShownFolderOptions } from '../features/mail/folders/index.js';
import { refreshHeaders, selectVisibleHeaders } from '../features/mail/mailbox/index.js';
import { moveOneMessage } from '../features/mail/message/index.js';
import { applyCustomTheme } from '../features/theme/handlers.js';
import { PageStyle } from '../theme/PageStyle.jsx';
import { replyFromNarrow, selectAccountFromDrawer } from './handlers.js';
import { MobileShell } from './MobileShell.jsx';
import { narrowStyleSheet } from './styleSheet.js';

export function MobileLayout() {
  const store = useAppStore();
  const theme = useDrawingTheme();
  const accounts = useAppState((state) => state.accounts);
  const activeAccountId = useAppState((state) => state.activeAccountId);
  const headers = useAppState(selectVisibleHeaders);
  const mailbox = useAppState((state) => state.selectedMailbox);
  const virtualFolder = useAppState((state) => state.selectedFolder);
  const virtualFolders = useAppState(selectShownFolderOptions);
  const aiSettings = useAppState((state) => state.aiSettings);
  const savedThemes = useAppState((state) => state.savedThemes);
  const status = useAppState((state) => state.statusText);
  const composeOpen = useAppState((state) => state.composeOpen);

  // The narrow layout has no settings view of the desktop kind: it shows the
  // mail view's data, and the desktop frame shows the mail view when the
  // window widens again.
  useLayoutEffect(() => {
    if (store.get().activeView !== 'email') store.set({ activeView: 'email' });
  }, [store]);

  const setVirtualFolder = useCallback((value) => store.set({ selectedFolder: value }), [store]);
  // The other views' handlers, given the store.
  const handlers = useMemo(
    () => ({
      setAiSettings: (key, value) => setAiSettings(store, key, value),
      saveAiSettings: () => saveAiSettings(store),
      testAiConnection: () => testAiConnection(store),
      moveAccountUp: (index) => moveAccountUp(store, index),
      moveAccountDown: (index) => moveAccountDown(store, index),
      applyCustomTheme: (item) => applyCustomTheme(store, item),
    }),
    [store],
  );

  return (
    <div
      data-testid="mobile-layout"
      data-narrow=""
      style={{ height: '100vh', fontFamily: theme.fontFamily, background: theme.bodyBackground, color: theme.textPrimary }}
    >
      <PageStyle theme={theme} />
      <style>{narrowStyleSheet(theme)}</style>
      <MobileShell
        accounts={accounts}
        activeAccountId={activeAccountId}
        setActiveAccountId={(id) => selectAccountFromDrawer(store, id)}
        headers={headers}
        mailbox={mailbox}
        virtualFolder={virtualFolder}
        setVirtualFolder={setVirtualFolder}
        virtualFolders={virtualFolders}
        onComposeNew={() => startNewMessage(store)}
        onRefresh={() => refreshHeaders(store)}
        onReply={(message) => replyFromNarrow(store, message)}
        onArchive={(uid, fromMailbox) => moveOneMessage(store, uid, 'archive', fromMailbox)}
        onDelete={(uid, fromMailbox) => moveOneMessage(store, uid, 'trash', fromMailbox)}
        theme={theme}
        aiSettings={aiSettings}
        setAiSettings={handlers.setAiSettings}
        saveAiSettings={handlers.saveAiSettings}
        testAiConnection={handlers.testAiConnection}
        savedThemes={savedThemes}
        applyCustomTheme={handlers.applyCustomTheme}
        moveAccountUp={handlers.moveAccountUp}
        moveAccountDown={handlers.moveAccountDown}
        onAccountSaved={() => {
          loadAccounts(store);
        }}
        status={status}
      />
      {composeOpen && <MobileComposeWindow theme={theme} />}
    </div>
  );
}
