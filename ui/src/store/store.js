// The application state (AppState) in one store outside the components.
// Each part of the page (the frame and every feature) registers its own
// fields with their defaults (its state.js) and the fields that are not
// drawn, which live in `refs` and cause no redraw when they change; the
// store knows none of them by name. Components subscribe to the fields they
// draw; handlers read `get()` when an answer arrives, so they act on the
// state of that moment rather than the one their request left in.
import { createContext, createElement, useContext, useSyncExternalStore } from 'react';

// { defaults(width) → fields, refs?() → fields }, in registration order.
const parts = [];

export function registerState(part) {
  parts.push(part);
}

function registeredStateDefaults(width = globalThis.window?.innerWidth ?? 1400) {
  return Object.assign({}, ...parts.map((part) => part.defaults(width)));
}

function registeredRefs() {
  return Object.assign({}, ...parts.map((part) => part.refs?.() ?? {}));
}

// `overrides` replaces defaults (the harness page and tests start from a
// given state). `actions` holds what one feature offers the others, handed
// in by the app (see app/store.js), so that no feature imports another.
export function createStore(overrides = {}, width, actions = {}) {
  let state = { ...registeredStateDefaults(width), ...overrides };
  const listeners = new Set();
  return {
    get: () => state,
    // A patch object, or a function of the current state giving one.
    set(patch) {
      const changes = typeof patch === 'function' ? patch(state) : patch;
      if (!changes) return;
      let changed = false;
      for (const key of Object.keys(changes)) {
        if (!Object.is(state[key], changes[key])) changed = true;
      }
      if (!changed) return;
      state = { ...state, ...changes };
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    refs: registeredRefs(),
    actions,
  };
}

const StoreContext = createContext(null);

export function StoreProvider({ store, children }) {
  return createElement(StoreContext.Provider, { value: store }, children);
}

export function useAppStore() {
  const store = useContext(StoreContext);
  if (!store) throw new Error('no application store: render inside <StoreProvider>');
  return store;
}

// One field, or a value derived from the state; the component redraws only
// when it changes (compared with Object.is), so a selector must return a
// field or a primitive, not a new object.
export function useAppState(selector) {
  const store = useAppStore();
  const read = () => selector(store.get());
  return useSyncExternalStore(store.subscribe, read, read);
}
