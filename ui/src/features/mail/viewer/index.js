// The message body viewer: MessageBodyView for HTML bodies, PlainBodyView
// for plain-text ones (both with the security warning), and the pieces the
// other mail screens and the tests use.
export { MessageBodyView, viewerWork } from './MessageBodyView.jsx';
export { PLAIN_TEXT_DIRECTION, PlainBodyView, SecurityBanner } from './SecurityBanner.jsx';
