// The in-memory implementation for unit tests: answers from the given
// handlers (by command or operation name), keeps a log of every call and
// lets a test emit back-end events. A handler that throws a text rejects
// with that text, as the host does.

export function createMockBridge(handlers = {}) {
  const calls = [];
  const events = new EventTarget();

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
      const onEvent = (e) => handler({ event, payload: e.detail });
      events.addEventListener(event, onEvent);
      return () => events.removeEventListener(event, onEvent);
    },
    emit(event, payload) {
      events.dispatchEvent(new CustomEvent(event, { detail: payload }));
    },
  };
}
