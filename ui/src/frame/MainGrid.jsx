// The five-column grid below the header bar: the mail view's three panes
// with the splitter, or the settings view's three columns with two dividers.
// The middle column is always twice as wide as the first. The grid fills
// the scrolling area below the header bar exactly.
import { memo } from 'react';
import { useAppState, useAppStore } from '../store/store.js';
import { drawingTheme } from '../theme/drawingTheme.js';
import { splitterColumnStyle, splitterLineStyle } from '../controls/panelLooks.js';
import { FolderPane, ListPane, MessagePane } from './MailPanes.jsx';
import { SettingsEditorPane, SettingsNav, SettingsTabPanel } from './SettingsView.jsx';
import { startSplitterDrag } from './splitter.js';

const Splitter = memo(function Splitter({ theme }) {
  const store = useAppStore();
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      title="Drag to resize"
      data-testid="splitter"
      onMouseDown={(event) => startSplitterDrag(store, event)}
      style={splitterColumnStyle(theme)}
    >
      <div style={splitterLineStyle(theme)} />
    </div>
  );
});

// Looks like the splitter, does nothing.
const Divider = memo(function Divider({ theme }) {
  return (
    <div role="separator" aria-orientation="vertical" style={{ ...splitterColumnStyle(theme), cursor: 'default' }}>
      <div style={splitterLineStyle(theme)} />
    </div>
  );
});

export function MainGrid({ theme }) {
  const th = drawingTheme(theme);
  const folderPaneWidth = useAppState((state) => state.folderPaneWidth);
  const activeView = useAppState((state) => state.activeView);
  return (
    <div
      data-testid="main-grid"
      style={{
        // The whole height left below the header bar, so the grid ends at
        // the window's bottom edge and only the panes themselves scroll.
        height: '100%',
        padding: 10,
        background: th.bodyBackground,
        display: 'grid',
        gridTemplateColumns: `${folderPaneWidth}px 8px ${2 * folderPaneWidth}px 8px 1fr`,
        gridTemplateRows: 'minmax(0, 1fr)',
      }}
    >
      {activeView === 'settings' ? (
        <>
          <SettingsNav theme={theme} />
          <Divider theme={theme} />
          <SettingsTabPanel theme={theme} />
          <Divider theme={theme} />
          <SettingsEditorPane theme={theme} />
        </>
      ) : (
        <>
          <FolderPane theme={theme} />
          <Splitter theme={theme} />
          <ListPane theme={theme} />
          <div />
          <MessagePane theme={theme} />
        </>
      )}
    </div>
  );
}
