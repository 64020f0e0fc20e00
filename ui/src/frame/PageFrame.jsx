// The desktop page: title bar, header bar and the scrolling area with the
// main grid, drawn at once with whatever the state holds. The dialogs and
// floating windows of later features have their places marked below.
import { useDrawingTheme } from '../app/useDrawingTheme.js';
import { PageStyle } from '../theme/PageStyle.jsx';
import { HeaderBar } from './HeaderBar.jsx';
import { MainGrid } from './MainGrid.jsx';
import { TitleBar } from './TitleBar.jsx';

export function PageFrame() {
  const theme = useDrawingTheme();
  return (
    <div
      data-testid="page-frame"
      style={{
        height: '100vh',
        display: 'flex',
        flexDirection: 'column',
        fontFamily: theme.fontFamily,
        background: theme.bodyBackground,
      }}
    >
      <PageStyle theme={theme} />
      <TitleBar theme={theme} />
      <HeaderBar theme={theme} />
      {/* AccountDeleteConfirm, ComposeWindow and AddressBook stand here. */}
      <div style={{ flex: '1 1 auto', minHeight: 0, overflowY: 'auto', overflowX: 'hidden' }}>
        <MainGrid theme={theme} />
        {/* RawSourceWindow, ClassificationDebugWindow, VirtualFolderManager,
            MessageDeleteConfirm, BulkPermanentDeleteConfirm,
            BlockAndUnsubscribeConfirm and UnsubscribeResult stand here. */}
      </div>
      {/* WorkingOverlay stands here. */}
    </div>
  );
}
