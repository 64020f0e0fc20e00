// The message view, its actions menu and its dialogs.
import { MessageDialogs } from '../../features/mail/message/MessageDialogs.jsx';
import { MessageActionsMenu, MessageView } from '../../features/mail/message/MessageView.jsx';

export default { MessageView, MessageActionsMenu, MessageDialogs };
