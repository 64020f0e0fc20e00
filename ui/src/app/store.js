// The application state (AppState) in one store outside the components.
// Each feature declares its own fields with their defaults (its state.js)
// and the fields that are not drawn, which live in `refs` and cause no
// redraw when they change. Components subscribe to the fields they draw;
// handlers read `get()` when an answer arrives, so they act on the state
// of that moment rather than the one their request left in.
import { createContext, createElement, useContext, useSyncExternalStore } from 'react';
import { accountsDefaults } from '../features/accounts/state.js';
import { aiDefaults } from '../features/ai/state.js';
import { composeDefaults, composeRefs } from '../features/compose/state.js';
import { contactsDefaults, contactsRefs } from '../features/contacts/state.js';
import { foldersDefaults } from '../features/folders/state.js';
import { mailDefaults, mailRefs } from '../features/mail/state.js';
import { rulesDefaults } from '../features/rules/state.js';
import { syncDefaults } from '../features/sync/state.js';
import { themeDefaults } from '../features/theme/state.js';
import { vendorsDefaults } from '../features/vendors/state.js';
import { frameDefaults, frameRefs } from './state.js';

export function appStateDefaults(width = globalThis.window?.innerWidth ?? 1400) {
  return {
    ...frameDefaults(width),
    ...mailDefaults(),
    ...composeDefaults(),
    ...contactsDefaults(),
    ...accountsDefaults(),
    ...vendorsDefaults(),
    ...aiDefaults(),
    ...rulesDefaults(),
    ...foldersDefaults(),
    ...themeDefaults(),
    ...syncDefaults(),
  };
}

function appRefsDefaults() {
  return { ...frameRefs(), ...mailRefs(), ...composeRefs(), ...contactsRefs() };
}

// `overrides` replaces defaults (the harness page and tests start from a
// given state).
export function createAppStore(overrides = {}, width) {
  let state = { ...appStateDefaults(width), ...overrides };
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
    refs: appRefsDefaults(),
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
