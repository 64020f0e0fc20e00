// The three panes of the mail view: the folder panel, the message list
// with the status line at its foot, and the message view.
import { memo } from 'react';
import { FolderPanel } from '../features/mail/mailbox/FolderPanel.jsx';
import { MessageListPane } from '../features/mail/mailbox/MessageListPane.jsx';
import { MessageView } from '../features/mail/message/MessageView.jsx';
import { StatusLine } from '../features/mail/StatusLine.jsx';
import { Panel } from './Panel.jsx';

export const FolderPane = memo(function FolderPane({ theme }) {
  return (
    <Panel theme={theme} testId="folder-pane">
      <FolderPanel theme={theme} />
    </Panel>
  );
});

export const ListPane = memo(function ListPane({ theme }) {
  return (
    <Panel theme={theme} testId="list-pane">
      <div style={{ flex: '1 1 auto', minHeight: 0, display: 'flex', flexDirection: 'column' }}>
        <MessageListPane theme={theme} />
      </div>
      <StatusLine theme={theme} />
    </Panel>
  );
});

export const MessagePane = memo(function MessagePane({ theme }) {
  return (
    <Panel theme={theme} testId="message-pane">
      <MessageView theme={theme} />
    </Panel>
  );
});
