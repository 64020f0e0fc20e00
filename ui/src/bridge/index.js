// The only module of the page that talks to the host. The implementation is
// chosen once at start: inside the desktop host always the host itself;
// elsewhere the HTTP test bridge when the page address carries
// ?bridge=http://127.0.0.1:{port}, and otherwise a bridge whose every call
// fails (the test bridge is never a fallback). Unit tests install the mock.
import { createDesktopBridge } from './desktop.js';
import { createHttpBridge } from './http.js';

export function chooseBridge(location = window.location, host = window.__vantaroHost) {
  if (host) return createDesktopBridge(host);
  const testBridge = new URLSearchParams(location.search).get('bridge');
  if (testBridge !== null) return createHttpBridge(testBridge);
  return createDesktopBridge(undefined);
}

let active = null;

export function installBridge(bridge) {
  active = bridge;
}

function current() {
  if (!active) active = chooseBridge();
  return active;
}

// A named command with one object of named arguments; resolves with the
// command's JSON result or rejects with a text.
export const invoke = (name, args = {}) => current().invoke(name, args);

// Subscribes to a back-end event; resolves with the function that ends the
// subscription. The handler receives {event, payload}.
export const listen = (event, handler) => current().listen(event, handler);

const operation = (name, args) => current().operation(name, args);

// The stored active theme's JSON text that the desktop host read at the
// program's start, or null (always so outside the host).
export const startTheme = () => current().startTheme?.() ?? null;

// The rows the desktop host read from the store for the page's first frame:
// a promise of them (of null when it has none), or null where no host hands
// any (the page then starts at once, as without them).
export const startRows = () => current().startRows?.() ?? null;

export const appWindow = {
  minimize: () => operation('window.minimize'),
  maximize: () => operation('window.maximize'),
  toggleMaximize: () => operation('window.toggleMaximize'),
  unmaximize: () => operation('window.unmaximize'),
  close: () => operation('window.close'),
  startDragging: () => operation('window.startDragging'),
};

export const events = {
  emit: (event, payload) => operation('event.emit', { event, payload }),
  emitTo: (target, event, payload) => operation('event.emitTo', { target, event, payload }),
};

// Open and save resolve with the chosen path, or null when cancelled.
export const dialog = {
  open: (options = {}) => operation('dialog.open', options),
  save: (options = {}) => operation('dialog.save', options),
  message: (message, options = {}) => operation('dialog.message', { ...options, message }),
};

// Only a path that a dialog returned in this run can be read or written.
export const fs = {
  readTextFile: (path) => operation('fs.readTextFile', { path }),
  writeTextFile: (path, contents) => operation('fs.writeTextFile', { path, contents }),
};
