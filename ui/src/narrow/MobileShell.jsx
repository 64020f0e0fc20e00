// The narrow layout (windows below 768 px): a top bar, five sliding panels
// (list, message, settings menu, settings page, account editor) of which
// one is in view, a bottom bar with Mail and Compose, and the drawer. Its
// own state starts from the defaults each time the layout is entered; the
// accounts, headers, theme and compose fields it shows belong to the
// application state and survive a change of layout.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { imapFetchMessage, isOk } from '../api/commands.js';
import { drawingTheme } from '../theme/drawingTheme.js';
import { BottomBar } from './BottomBar.jsx';
import { MessageListPanel } from './MessageListPanel.jsx';
import { MobileDrawer } from './MobileDrawer.jsx';
import { MobileMessageView } from './MobileMessageView.jsx';
import { goBackFrom, panelOffsets, touchGesture } from './navigation.js';
import { useAccountEditor } from './settings/accountEditorState.js';
import { MobileAccountEditor } from './settings/MobileAccountEditor.jsx';
import { SettingsMenu } from './settings/SettingsMenu.jsx';
import { SettingsPage } from './settings/SettingsPage.jsx';
import { TopBar } from './TopBar.jsx';

// A panel of the sliding area at `offset` widths from its place. The list
// and settings panels move by their left edge, the message panel by a
// transform. Panels out of view are inert (neither focusable nor read).
function SlidingPanel({ offset, byTransform = false, scrolls = true, testId, panelRef, onScroll, children }) {
  const style = {
    position: 'absolute',
    top: 0,
    bottom: 0,
    width: '100%',
    overflowX: 'hidden',
    overflowY: scrolls ? 'auto' : 'hidden',
    display: 'flex',
    flexDirection: 'column',
  };
  if (byTransform) {
    style.left = 0;
    style.transform = `translateX(${offset * 100}%)`;
    style.transition = 'transform 0.3s ease';
  } else {
    style.left = `${offset * 100}%`;
    style.transition = 'left 0.3s ease';
  }
  return (
    <div data-testid={testId} style={style} inert={offset !== 0} ref={panelRef} onScroll={onScroll}>
      {children}
    </div>
  );
}

// The latest tapped row's answer alone is applied, and none that was asked
// for before the account or the folder changed. The narrow layout never
// shows a message's source, so it asks for none.
function useMessageOpening({ activeAccountId, mailbox, virtualFolder }) {
  const latest = useRef(0);
  useEffect(() => {
    latest.current += 1;
  }, [activeAccountId, virtualFolder]);
  return async (uid, show) => {
    latest.current += 1;
    const ticket = latest.current;
    let answer;
    try {
      answer = await imapFetchMessage({ accountId: activeAccountId, mailbox, uid, withSource: false });
    } catch {
      return;
    }
    if (ticket === latest.current && isOk(answer)) show(answer, mailbox);
  };
}

// Runs `effect` when `value` changes after the first render.
function useChange(value, effect) {
  const previous = useRef(value);
  useEffect(() => {
    if (Object.is(previous.current, value)) return;
    previous.current = value;
    effect();
  });
}

export function MobileShell({
  accounts,
  activeAccountId,
  setActiveAccountId,
  headers,
  mailbox = 'INBOX',
  virtualFolder,
  setVirtualFolder,
  virtualFolders,
  onComposeNew,
  onRefresh,
  onReply,
  onArchive,
  onDelete,
  theme,
  aiSettings,
  setAiSettings,
  saveAiSettings,
  testAiConnection,
  savedThemes,
  applyCustomTheme,
  moveAccountUp,
  moveAccountDown,
  onAccountSaved,
  status,
}) {
  const { t } = useTranslation();
  const th = drawingTheme(theme);
  const [mobileView, setMobileView] = useState('list');
  const [mobileMessage, setMobileMessage] = useState(null);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [mobileSearch, setMobileSearch] = useState('');
  const [mobileSettingsTab, setMobileSettingsTab] = useState('accounts');
  const [pullRefreshing, setPullRefreshing] = useState(false);
  // Read by the touch handlers between renders.
  const touch = useRef({ x: 0, y: 0, pullTriggered: false, refreshing: false });
  const menuButton = useRef(null);
  const editor = useAccountEditor({ onAccountSaved, showAccountsPage: () => showSettingsPage('accounts') });

  function showSettingsPage(tab) {
    setMobileSettingsTab(tab);
    setMobileView('settings-detail');
  }

  const backToList = () => {
    setMobileView('list');
    setMobileMessage(null);
  };

  // Archive and Delete: the shown message's move, awaited whatever its
  // outcome (it reports in the status), then back to the list.
  async function moveAndReturn(move) {
    try {
      await move?.(mobileMessage.uid, mobileMessage.mailbox);
    } catch {
      // Reported by the move itself.
    }
    backToList();
  }

  function goBack() {
    const next = goBackFrom(mobileView);
    if (!next) return;
    if (next.clearMessage) setMobileMessage(null);
    if (next.settingsTab) setMobileSettingsTab(next.settingsTab);
    setMobileView(next.view);
  }

  useChange(activeAccountId, () => {
    setMobileMessage(null);
    setMobileView('list');
    setDrawerOpen(false);
    setMobileSearch('');
  });
  useChange(virtualFolder, () => {
    setMobileMessage(null);
    setMobileView((view) => (view === 'message' ? 'list' : view));
  });
  const { cancelReturn } = editor;
  useEffect(() => {
    if (mobileView !== 'account-edit') cancelReturn();
  }, [mobileView, cancelReturn]);

  const openMessage = useMessageOpening({ activeAccountId, mailbox, virtualFolder });
  // One function for every render, so the rows are not drawn again.
  const openLatest = useRef(null);
  openLatest.current = (uid) =>
    openMessage(uid, (message, fetchedFrom) => {
      setMobileMessage({ ...message, mailbox: message.mailbox || fetchedFrom });
      setMobileView('message');
    });
  const openRow = useCallback((uid) => openLatest.current(uid), []);

  async function refresh() {
    touch.current.refreshing = true;
    setPullRefreshing(true);
    try {
      await onRefresh?.();
    } catch {
      // What the refresh reports goes to the status.
    } finally {
      touch.current.refreshing = false;
      setPullRefreshing(false);
    }
  }

  const onTouchStart = (event) => {
    const first = event.touches[0];
    if (!first) return;
    touch.current.x = first.clientX;
    touch.current.y = first.clientY;
    if (mobileView === 'list') touch.current.pullTriggered = false;
  };
  const onTouchEnd = (event) => {
    const changed = event.changedTouches[0];
    if (!changed) return;
    const gesture = touchGesture({
      dx: changed.clientX - touch.current.x,
      dy: changed.clientY - touch.current.y,
      view: mobileView,
      refreshing: touch.current.refreshing,
      triggered: touch.current.pullTriggered,
    });
    if (gesture === 'refresh') {
      touch.current.pullTriggered = true;
      refresh();
    } else if (gesture === 'back') {
      goBack();
    }
  };

  const offsets = panelOffsets(mobileView);
  const editingLabel = editor.editingAccount ? String(editor.editingAccount.label ?? '') : null;

  return (
    <div
      data-testid="mobile-shell"
      onTouchStart={onTouchStart}
      onTouchEnd={onTouchEnd}
      style={{
        height: '100dvh',
        display: 'flex',
        flexDirection: 'column',
        overflow: 'hidden',
        background: th.panelHeaderBackground,
        paddingTop: 'env(safe-area-inset-top)',
        paddingBottom: 'env(safe-area-inset-bottom)',
      }}
    >
      <TopBar
        theme={th}
        view={mobileView}
        settingsTab={mobileSettingsTab}
        editingLabel={editingLabel}
        search={mobileSearch}
        onSearch={setMobileSearch}
        onMenu={() => setDrawerOpen((open) => !open)}
        onBack={goBack}
        menuButtonRef={menuButton}
        drawerOpen={drawerOpen}
      />
      <main style={{ position: 'relative', flex: '1 1 auto', minHeight: 0, overflow: 'hidden' }}>
        <SlidingPanel offset={offsets.list} testId="mobile-list-panel" scrolls={false}>
          <MessageListPanel
            theme={th}
            headers={headers}
            search={mobileSearch}
            refreshing={pullRefreshing}
            virtualFolder={virtualFolder}
            shownUid={mobileMessage?.uid}
            onOpen={openRow}
          />
        </SlidingPanel>
        <SlidingPanel offset={offsets.message} byTransform scrolls={false} testId="mobile-message-panel">
          {mobileMessage && (
            <MobileMessageView
              theme={th}
              accountId={activeAccountId}
              message={mobileMessage}
              onReply={() => {
                onReply?.(mobileMessage);
                backToList();
              }}
              onArchive={() => moveAndReturn(onArchive)}
              onDelete={() => moveAndReturn(onDelete)}
            />
          )}
        </SlidingPanel>
        <SlidingPanel offset={offsets.settingsMenu} testId="mobile-settings-panel">
          <SettingsMenu theme={th} onChoose={showSettingsPage} />
        </SlidingPanel>
        <SlidingPanel offset={offsets.settingsPage} testId="mobile-settings-page-panel">
          <SettingsPage
            theme={th}
            tab={mobileSettingsTab}
            accounts={accounts}
            onEditAccount={(account) => {
              editor.open(account);
              setMobileView('account-edit');
            }}
            moveAccountUp={moveAccountUp}
            moveAccountDown={moveAccountDown}
            savedThemes={savedThemes}
            applyCustomTheme={applyCustomTheme}
            aiSettings={aiSettings}
            setAiSettings={setAiSettings}
            saveAiSettings={saveAiSettings}
            testAiConnection={testAiConnection}
            status={status}
          />
        </SlidingPanel>
        <SlidingPanel offset={offsets.accountEditor} testId="mobile-account-editor-panel">
          <MobileAccountEditor theme={th} editor={editor} />
        </SlidingPanel>
      </main>
      <BottomBar
        theme={th}
        view={mobileView}
        onMail={() => setMobileView('list')}
        onCompose={() => onComposeNew?.()}
      />
      {drawerOpen && (
        <MobileDrawer
          theme={th}
          accounts={accounts}
          activeAccountId={activeAccountId}
          virtualFolders={virtualFolders}
          virtualFolder={virtualFolder}
          onClose={() => {
            setDrawerOpen(false);
            menuButton.current?.focus();
          }}
          onAccount={(id) => {
            setActiveAccountId?.(id);
            setMobileMessage(null);
            setMobileView('list');
            setMobileSearch('');
            setDrawerOpen(false);
          }}
          onFolder={(value) => {
            setVirtualFolder?.(value);
            setDrawerOpen(false);
          }}
          onSettings={() => {
            setMobileView('settings');
            setDrawerOpen(false);
          }}
          menuLabel={t('mobile.menu')}
        />
      )}
    </div>
  );
}
