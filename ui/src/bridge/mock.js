// The in-memory implementation for unit tests: answers from the given
// handlers (by command or operation name), keeps a log of every call in the
// order the page made them and lets a test emit back-end events. A handler
// that throws a text rejects with that text, as the host does. Event
// subscriptions go through the operations "event.listen" and
// "event.unlisten", as with the desktop host, so a handler for
// "event.listen" can hold a subscription back.

export function createMockBridge(handlers = {}) {
  const calls = [];
  const events = new EventTarget();
  const live = new Map();
  let nextListener = 1;

  async function answer(kind, name, args) {
    calls.push({ kind, name, args });
    const handler = handlers[name];
    if (handler) return handler(args);
    if (kind === 'command') throw `Command ${name} not found`;
    return null;
  }

  return {
    calls,
    invoke: (name, args) => answer('command', name, args ?? {}),
    operation: (name, args) => answer('operation', name, args ?? {}),
    async listen(event, handler) {
      const value = await answer('operation', 'event.listen', { event });
      const id = typeof value === 'number' ? value : nextListener++;
      const onEvent = (e) => handler({ event, id, payload: e.detail });
      events.addEventListener(event, onEvent);
      live.set(id, event);
      return () => {
        events.removeEventListener(event, onEvent);
        live.delete(id);
        return answer('operation', 'event.unlisten', { event, id }).catch(() => {});
      };
    },
    emit(event, payload) {
      events.dispatchEvent(new CustomEvent(event, { detail: payload }));
    },
    // How many subscriptions to an event are live.
    listening: (event) => [...live.values()].filter((name) => name === event).length,
  };
}

// An answer the test settles when it wants: `promise` for a handler to
// return, `resolve` and `reject` to settle it.
export function heldAnswer() {
  let resolve;
  let reject;
  const promise = new Promise((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}
