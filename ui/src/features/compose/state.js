// Fields of the compose window.
export function composeDefaults() {
  return {
    composeOpen: false,
    composeTo: '',
    composeCc: '',
    composeBcc: '',
    composeReplyTo: '',
    composeSubject: '',
    composeInReplyTo: '',
    composeReferences: '',
    composeHtml: '',
    activeFormats: { bold: false, italic: false, underline: false, orderedList: false, unorderedList: false },
  };
}

// Not drawn: the editor element, once the editor is shown.
export function composeRefs() {
  return { composeEditorRef: null };
}
