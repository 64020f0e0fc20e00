// The three panes of the mail view. Their contents belong to the mailbox
// and message views; the status line already stands at the foot of the
// list pane, so every status shows.
import { memo } from 'react';
import { StatusLine } from '../features/mail/StatusLine.jsx';
import { Panel } from './Panel.jsx';

export const FolderPane = memo(function FolderPane({ theme }) {
  // The folder panel stands here.
  return <Panel theme={theme} testId="folder-pane" />;
});

export const ListPane = memo(function ListPane({ theme }) {
  return (
    <Panel theme={theme} testId="list-pane">
      {/* The message list stands here, above the status line. */}
      <div style={{ flex: '1 1 auto', minHeight: 0 }} />
      <StatusLine theme={theme} />
    </Panel>
  );
});

export const MessagePane = memo(function MessagePane({ theme }) {
  // The message view stands here.
  return <Panel theme={theme} testId="message-pane" />;
});
