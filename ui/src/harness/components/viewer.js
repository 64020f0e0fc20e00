// The message body viewer and the plain-text body. The viewer's pure steps
// are offered to the bench as window.__viewerSteps (with the forgetting of
// prepared bodies, so an opening can be timed as a first one, and the
// viewer's and the preparing ahead's counts of their work).
import { MessageBodyView, PlainBodyView, viewerWork } from '../../features/mail/viewer/index.js';
import { frameDocument, newFrameToken } from '../../features/mail/viewer/frameDocument.js';
import { bodyPreparation, forgetPreparations, prepareBodyHtml } from '../../features/mail/viewer/prepare.js';
import { aheadWork } from '../../features/mail/viewer/prepareAhead.js';
import { sanitizeForViewer } from '../../features/mail/viewer/purify.js';

window.__viewerSteps = {
  bodyPreparation,
  forgetPreparations,
  prepareBodyHtml,
  frameDocument,
  newFrameToken,
  sanitizeForViewer,
  viewerWork,
  aheadWork,
};

export default { MessageBodyView, PlainBodyView };
