// The typed command client: one function per back-end command the page
// uses, with the command's argument names. Screens call these, never
// invoke() directly.
import { invoke } from '../bridge/index.js';

/** @returns {Promise<string>} the stored interface language code ("en" by default) */
export const languageGet = () => invoke('languageGet');

/**
 * @param {string} lang the language code to store
 * @returns {Promise<null>}
 */
export const languageSet = (lang) => invoke('languageSet', { lang });
