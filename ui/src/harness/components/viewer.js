// The message body viewer and the plain-text body. The viewer's pure steps
// are offered to the bench as window.__viewerSteps.
import { MessageBodyView, PlainBodyView } from '../../features/mail/viewer/index.js';
import { frameDocument, newFrameToken } from '../../features/mail/viewer/frameDocument.js';
import { bodyPreparation, prepareBodyHtml } from '../../features/mail/viewer/prepare.js';
import { sanitizeForViewer } from '../../features/mail/viewer/purify.js';

window.__viewerSteps = { bodyPreparation, prepareBodyHtml, frameDocument, newFrameToken, sanitizeForViewer };

export default { MessageBodyView, PlainBodyView };
