// A line break typed in the desktop editor (Shift+Enter) becomes a <br>
// element. The editor pre-wraps white space, and there the web view's own
// line break is a line feed in the text: a new line in the editor, but run
// together with the next line by every mail reader the HTML goes to (and
// the plain-text part then differs from it). The break is made by the same
// editing command with the white-space rule set aside while it runs, so it
// stays one step of the editor's undo history.
export function breakLinesAsElements(editor) {
  const onBeforeInput = (event) => {
    if (event.inputType !== 'insertLineBreak' || event.defaultPrevented) return;
    event.preventDefault();
    const kept = editor.style.whiteSpace;
    editor.style.whiteSpace = 'normal';
    try {
      editor.ownerDocument.execCommand('insertLineBreak');
    } finally {
      editor.style.whiteSpace = kept;
    }
  };
  editor.addEventListener('beforeinput', onBeforeInput);
  return () => editor.removeEventListener('beforeinput', onBeforeInput);
}
