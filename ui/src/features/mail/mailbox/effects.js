// The mailbox view's effects of the application root (timers, the inbox
// watcher's subscription). Placeholder until the mailbox view is built.
export function useMailboxEffects(_store) {}
