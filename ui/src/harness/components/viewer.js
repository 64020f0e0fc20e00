// The message body viewer and the plain-text body.
import { MessageBodyView, PlainBodyView } from '../../features/mail/viewer/index.js';

export default { MessageBodyView, PlainBodyView };
