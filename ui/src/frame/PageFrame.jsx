// The desktop page: title bar, header bar and the scrolling area with the
// main grid, drawn at once with whatever the state holds, then the dialogs
// and floating windows of each feature in their stacking order.
import { useDrawingTheme } from '../theme/useDrawingTheme.js';
import { AccountDeleteDialog } from '../features/accounts/AccountDeleteDialog.jsx';
import { ComposeWindow } from '../features/compose/ComposeWindow.jsx';
import { AddressBook } from '../features/contacts/AddressBook.jsx';
import { VirtualFolderManagerDialog } from '../features/mail/folders/VirtualFolderManagerDialog.jsx';
import { MessageDialogs } from '../features/mail/message/MessageDialogs.jsx';
import { WorkingOverlay } from '../features/mail/shared/WorkingOverlay.jsx';
import { BulkDeleteDialog } from '../features/mail/toolbar/BulkDeleteDialog.jsx';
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
        // Text that sets no colour of its own reads on the theme's background.
        color: theme.textPrimary,
      }}
    >
      <PageStyle theme={theme} />
      <TitleBar theme={theme} />
      <HeaderBar theme={theme} />
      <AccountDeleteDialog theme={theme} />
      <ComposeWindow theme={theme} />
      <AddressBook theme={theme} />
      <div style={{ flex: '1 1 auto', minHeight: 0, overflowY: 'auto', overflowX: 'hidden' }}>
        <MainGrid theme={theme} />
        {/* The raw-source and report windows, then the virtual-folder
            manager, then the message and bulk confirmations. */}
        <MessageDialogs theme={theme} part="windows" />
        <VirtualFolderManagerDialog theme={theme} />
        <MessageDialogs theme={theme} part="confirmations" />
        <BulkDeleteDialog theme={theme} />
      </div>
      <WorkingOverlay theme={theme} />
    </div>
  );
}
