// The page's whole store for the unit tests of a feature, which may not
// import the app themselves.
export { createAppStore } from '../app/store.js';
