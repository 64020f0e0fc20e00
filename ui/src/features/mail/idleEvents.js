// Where events of the inbox watcher arrive ({accountId, mailbox, type,
// message}). Reloading the headers on a "tick" of the active account is the
// mailbox view's work; until the mailbox view is built the events are
// received here and nothing is done with them.
export function handleImapIdleEvent(_store, _payload) {}
