// Fields of the compose window.
import { registerState } from '../../store/store.js';


// The eight text fields of a message being written.
export const COMPOSE_TEXT_FIELDS = [
  'composeTo', 'composeCc', 'composeBcc', 'composeReplyTo', 'composeSubject', 'composeHtml', 'composeInReplyTo',
  'composeReferences',
];

export const emptyComposeText = () => Object.fromEntries(COMPOSE_TEXT_FIELDS.map((field) => [field, '']));

export function composeDefaults() {
  return {
    composeOpen: false,
    ...emptyComposeText(),
    activeFormats: { bold: false, italic: false, underline: false, orderedList: false, unorderedList: false },
    // A send is in flight: Send is disabled meanwhile in both windows.
    composeSending: false,
  };
}

// Not drawn.
export function composeRefs() {
  return {
    // The content-editable element of whichever compose window is shown.
    composeEditorRef: null,
    // Counts the starters (new message, message to, reply, forward): a send
    // that succeeds clears the fields only if none ran since it began.
    composeStarts: 0,
    // Counts AI requests: only the latest one's answer may be applied.
    aiRequests: 0,
    // What the window held as it opened (closing.js), and whether the
    // question before closing it is shown.
    composeOpened: null,
    composeClosing: false,
  };
}

registerState({ defaults: composeDefaults, refs: composeRefs });
