// The narrow window's capitals toggle: after each input the character just
// before the caret is put in upper case, and a paste inserts the
// clipboard's plain text in upper case.

// Upper-cases the character before a collapsed caret that stands in a text
// node after its first character; the caret keeps its offset (at most the
// node's new length).
export function capitaliseBeforeCaret(doc = document) {
  const selection = doc.getSelection();
  if (!selection || selection.rangeCount === 0 || !selection.isCollapsed) return;
  const node = selection.anchorNode;
  const offset = selection.anchorOffset;
  if (!node || node.nodeType !== 3 || offset < 1) return;
  const before = node.data[offset - 1];
  const upper = before.toUpperCase();
  if (upper === before) return;
  node.data = node.data.slice(0, offset - 1) + upper + node.data.slice(offset);
  selection.collapse(node, Math.min(offset, node.data.length));
}

// Inserts `text` in upper case as one text node in place of the selection,
// with the caret after it.
export function pasteInCapitals(text, doc = document) {
  const selection = doc.getSelection();
  if (!selection || selection.rangeCount === 0) return;
  const range = selection.getRangeAt(0);
  range.deleteContents();
  const node = doc.createTextNode(String(text ?? '').toUpperCase());
  range.insertNode(node);
  selection.collapse(node, node.data.length);
}
