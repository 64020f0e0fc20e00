// The mailbox view's handlers and text helpers shared with other views.
// Placeholders until the mailbox view is built.
export async function refreshHeaders(_store) {}

export function extractEmailAddress(text) {
  return String(text ?? '').trim();
}

export function formatMessageDate(text) {
  return String(text ?? '');
}
