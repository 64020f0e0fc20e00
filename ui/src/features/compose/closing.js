// Closing the compose window without losing what the user wrote: Cancel,
// the close button and Escape close a window that holds only what it was
// opened with; one that holds typed text (a field, the body or an
// attachment changed since it opened) asks first, Cancel the default. A
// press outside the window never closes it by itself: it asks when there
// is something to lose, and otherwise does nothing.
import { askConfirm } from '../../dialogs/PageDialogs.jsx';

const FIELDS = ['composeTo', 'composeCc', 'composeBcc', 'composeReplyTo', 'composeSubject'];

// The body's text as the reader sees it, from HTML parsed in a document
// that is never shown (so nothing in it loads).
function bodyText(html) {
  const container = document.implementation.createHTMLDocument('').createElement('div');
  container.innerHTML = String(html ?? '');
  return container.textContent.trim();
}

// What a window holds as it opens: kept in the store's refs by whoever
// opens it, and compared when it is to close.
export function composeSnapshot(state) {
  return { ...Object.fromEntries(FIELDS.map((field) => [field, state[field] ?? ''])), body: bodyText(state.composeHtml) };
}

export function holdsTypedText(store, attachments) {
  if (attachments.length > 0) return true;
  const state = store.get();
  const opened = store.refs.composeOpened ?? composeSnapshot({});
  if (FIELDS.some((field) => (state[field] ?? '') !== opened[field])) return true;
  const editor = store.refs.composeEditorRef;
  return bodyText(editor ? editor.innerHTML : state.composeHtml) !== opened.body;
}

// how: 'close' (Cancel, the close button, Escape) or 'outside'. While the
// question is shown, further requests are dropped.
export async function requestComposeClose(store, attachments, how, close) {
  if (store.refs.composeClosing) return;
  if (!holdsTypedText(store, attachments)) {
    if (how !== 'outside') close();
    return;
  }
  store.refs.composeClosing = true;
  try {
    const discard = await askConfirm({ title: 'dialogs.discard_message', confirm: 'dialogs.discard' });
    if (discard && store.get().composeOpen) close();
  } finally {
    store.refs.composeClosing = false;
  }
}
