// The mailbox view's components: the folder panel, the message list, the
// toolbar, the virtual-folder manager and the working overlay.
import { VirtualFolderManager } from '../../features/mail/folders/VirtualFolderManager.jsx';
import { VirtualFolderManagerDialog } from '../../features/mail/folders/VirtualFolderManagerDialog.jsx';
import { FolderPanel } from '../../features/mail/mailbox/FolderPanel.jsx';
import { MessageListPane } from '../../features/mail/mailbox/MessageListPane.jsx';
import { WorkingOverlay } from '../../features/mail/shared/WorkingOverlay.jsx';
import { BulkDeleteDialog } from '../../features/mail/toolbar/BulkDeleteDialog.jsx';
import { MessageToolbar } from '../../features/mail/toolbar/MessageToolbar.jsx';

export default {
  FolderPanel,
  MessageListPane,
  MessageToolbar,
  VirtualFolderManager,
  VirtualFolderManagerDialog,
  WorkingOverlay,
  BulkDeleteDialog,
};
