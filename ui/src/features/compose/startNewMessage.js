// The starters of message composition: each fills the compose fields it
// names, opens the compose window and, after a zero-delay timer, gives the
// editor element (when one is shown) the same HTML.
import { activeAccountOf } from '../../store/activeAccount.js';
import { signatureBlock } from './builders.js';
import { emptyComposeText } from './state.js';
import { composeSnapshot } from './closing.js';

export { escapeHtml, signatureBlock } from './builders.js';

export function openCompose(store, fields) {
  store.refs.composeStarts += 1;
  store.refs.composeOpened = composeSnapshot({ ...store.get(), ...fields });
  store.set({ ...fields, composeOpen: true });
  const html = fields.composeHtml;
  setTimeout(() => {
    const editor = store.refs.composeEditorRef;
    if (editor) editor.innerHTML = html;
  }, 0);
}

export function startNewMessage(store) {
  openCompose(store, { ...emptyComposeText(), composeHtml: signatureBlock(activeAccountOf(store.get())) });
}
