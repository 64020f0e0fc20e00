// The message view, its actions menu and its dialogs; MessageDesk draws the
// right pane with the status line and the dialogs, and lets a test open a
// message as the message list does (window.__messageDesk.open(uid, mailbox));
// MailDesk draws the message list (from the state's loadedHeaders) beside
// the message view, as the mail view does, for walks with the keyboard;
// MailDeskAhead is MailDesk with the messages likely to be opened next
// prepared ahead, as the page does.
import { createElement, useEffect } from 'react';
import { useAppStore } from '../../store/store.js';
import { openMessageByUid } from '../../features/mail/message/index.js';
import { MessageListPane } from '../../features/mail/mailbox/MessageListPane.jsx';
import { MessageDialogs } from '../../features/mail/message/MessageDialogs.jsx';
import { MessageActionsMenu, MessageView } from '../../features/mail/message/MessageView.jsx';
import { WorkingOverlay } from '../../features/mail/shared/WorkingOverlay.jsx';
import { StatusLine } from '../../features/mail/StatusLine.jsx';
import { startPrepareAhead } from '../../features/mail/viewer/prepareAhead.js';

function MessageDesk({ theme }) {
  const store = useAppStore();
  useEffect(() => {
    window.__messageDesk = { open: (uid, mailbox) => openMessageByUid(store, uid, mailbox) };
  }, [store]);
  return createElement(
    'div',
    { style: { height: '100vh', display: 'flex', flexDirection: 'column' } },
    createElement(StatusLine, { theme }),
    createElement(MessageView, { theme }),
    createElement(MessageDialogs, { theme, part: 'windows' }),
    createElement(MessageDialogs, { theme, part: 'confirmations' }),
    createElement(WorkingOverlay, { theme }),
  );
}

function MailDesk({ theme }) {
  return createElement(
    'div',
    { style: { height: '100vh', display: 'flex', flexDirection: 'column' } },
    createElement(StatusLine, { theme }),
    createElement(
      'div',
      { style: { flex: 1, minHeight: 0, display: 'flex' } },
      createElement(
        'div',
        { style: { width: 420, display: 'flex', flexDirection: 'column', minHeight: 0 } },
        createElement(MessageListPane, { theme }),
      ),
      createElement(
        'div',
        { style: { flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', minHeight: 0 } },
        createElement(MessageView, { theme }),
      ),
    ),
  );
}

function MailDeskAhead(props) {
  const store = useAppStore();
  useEffect(() => startPrepareAhead(store), [store]);
  return createElement(MailDesk, props);
}

export default { MessageView, MessageActionsMenu, MessageDialogs, MessageDesk, MailDesk, MailDeskAhead };
