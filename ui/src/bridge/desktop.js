// The desktop implementation: the host's top-frame script defines
// window.__vantaroHost; commands and platform operations go through it, and
// the host delivers back-end events as DOM events on the window. The host
// also hands over the stored active theme's JSON text as it was at the
// program's start (startTheme), so the page's first frame can use it, and
// the rows the first frame draws, read from the store (startRows).

function unavailable() {
  return Promise.reject('The desktop host is not available');
}

export function createDesktopBridge(host) {
  if (!host) {
    return {
      invoke: unavailable,
      operation: unavailable,
      listen: unavailable,
      startTheme: () => null,
      startRows: () => null,
    };
  }
  return {
    invoke: (name, args) => host.invoke(name, args ?? {}),
    startTheme: () => (typeof host.startTheme === 'string' ? host.startTheme : null),
    operation: (name, args) => host.operation(name, args ?? {}),
    startRows: () => (typeof host.startRows === 'function' ? host.startRows() : null),
    async listen(event, handler) {
      const id = await host.operation('event.listen', { event });
      const onEvent = (e) => handler({ event, id, payload: e.detail });
      window.addEventListener(event, onEvent);
      return () => {
        window.removeEventListener(event, onEvent);
        return host.operation('event.unlisten', { event, id }).catch(() => {});
      };
    },
  };
}
