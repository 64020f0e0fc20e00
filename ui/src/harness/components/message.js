// The message view, its actions menu and its dialogs; MessageDesk draws the
// right pane with the status line and the dialogs, and lets a test open a
// message as the message list does (window.__messageDesk.open(uid, mailbox)).
import { createElement, useEffect } from 'react';
import { useAppStore } from '../../app/store.js';
import { openMessageByUid } from '../../features/mail/message/index.js';
import { MessageDialogs } from '../../features/mail/message/MessageDialogs.jsx';
import { MessageActionsMenu, MessageView } from '../../features/mail/message/MessageView.jsx';
import { WorkingOverlay } from '../../features/mail/shared/WorkingOverlay.jsx';
import { StatusLine } from '../../features/mail/StatusLine.jsx';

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

export default { MessageView, MessageActionsMenu, MessageDialogs, MessageDesk };
