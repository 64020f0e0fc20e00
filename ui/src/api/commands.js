// The typed command client: one function per back-end command the page
// uses, with the command's argument names. Screens call these, never
// invoke() directly. Also the one place that turns an answer or a rejection
// into what a screen shows.
import { invoke } from '../bridge/index.js';

// Accounts, themes and language.
/** @returns {Promise<{ok: boolean, message: string, accounts: object[]}>} */
export const accountList = () => invoke('accountList', {});
/** @returns {Promise<{ok: true, message: string, active_theme_json: string, saved_themes: object[]}>} */
export const themeGetState = () => invoke('themeGetState');
/** @returns {Promise<string>} the stored interface language code ("en" by default) */
export const languageGet = () => invoke('languageGet');
/**
 * @param {string} lang the language code to store
 * @returns {Promise<null>}
 */
export const languageSet = (lang) => invoke('languageSet', { lang });

// Contacts, vendors, sorting rules, virtual folders and AI.
/** @returns {Promise<{ok: boolean, message: string, contacts: object[]}>} */
export const contactsList = () => invoke('contactsList', {});
/** @returns {Promise<{ok: boolean, message: string, vendors: object[]}>} */
export const vendorsList = () => invoke('vendorsList', {});
/** @returns {Promise<{ok: boolean, message: string, rules: object[]}>} */
export const sortingRulesList = () => invoke('sortingRulesList', {});
/**
 * @param {string} accountId the account whose folders are listed beside the system ones ("" for none)
 * @returns {Promise<object[]>} a bare list of virtual folders
 */
export const virtualFolderList = (accountId) => invoke('virtualFolderList', { accountId });
/** @returns {Promise<{ok: boolean, message: string, settings: object|null}>} */
export const aiGetSettings = () => invoke('aiGetSettings', {});

// Device sync.
/** @returns {Promise<{ok: boolean, message: string}>} */
export const syncBootstrapLocalData = () => invoke('syncBootstrapLocalData');
/** @returns {Promise<object>} the round trip's counts; rejects with the failure text */
export const syncRoundtrip = () => invoke('syncRoundtrip');

// The commands below take their argument object as the back end names its
// keys ({accountId, mailbox, uid} ...), passed on unchanged.

// Accounts and connection tests.
export const accountAdd = (args) => invoke('accountAdd', args);
export const accountUpdate = (args) => invoke('accountUpdate', args);
export const accountDelete = (args) => invoke('accountDelete', args);
export const accountReorder = (args) => invoke('accountReorder', args);
export const imapTestConnect = (args) => invoke('imapTestConnect', args);
export const imapTestConnectDirect = (args) => invoke('imapTestConnectDirect', args);
export const smtpTestConnect = (args) => invoke('smtpTestConnect', args);
export const smtpTestConnectDirect = (args) => invoke('smtpTestConnectDirect', args);

// Themes.
export const themeSetActive = (args) => invoke('themeSetActive', args);
export const themeSavedUpsert = (args) => invoke('themeSavedUpsert', args);
export const themeSavedDelete = (args) => invoke('themeSavedDelete', args);

// Mailboxes, headers and messages.
export const imapListMailboxes = (args) => invoke('imapListMailboxes', args);
export const imapFetchHeaders = (args) => invoke('imapFetchHeaders', args);
export const imapLoadCachedHeaders = (args) => invoke('imapLoadCachedHeaders', args);
export const imapPrefetchRawSources = (args) => invoke('imapPrefetchRawSources', args);
export const reclassifyInboxCachedMessages = (args) => invoke('reclassifyInboxCachedMessages', args);
export const reclassifyStaleCachedMessages = (args) => invoke('reclassifyStaleCachedMessages', args);
export const imapClearCache = (args) => invoke('imapClearCache', args);
export const imapMarkAllRead = (args) => invoke('imapMarkAllRead', args);
export const imapSetFlags = (args) => invoke('imapSetFlags', args);
export const imapMoveMessages = (args) => invoke('imapMoveMessages', args);
export const imapDeleteMessage = (args) => invoke('imapDeleteMessage', args);
export const imapIdleStart = (args) => invoke('imapIdleStart', args);
export const imapIdleStop = (args) => invoke('imapIdleStop', args);
export const imapFetchMessage = (args) => invoke('imapFetchMessage', args);
export const imapReadRawSource = (args) => invoke('imapReadRawSource', args);
export const imapDownloadAttachment = (args) => invoke('imapDownloadAttachment', args);
export const emailFetchRemoteImage = (args) => invoke('emailFetchRemoteImage', args);
export const spamAndUnsubscribe = (args) => invoke('spamAndUnsubscribe', args);
export const debugClassifyEmail = (args) => invoke('debugClassifyEmail', args);
export const smtpSendEmail = (args) => invoke('smtpSendEmail', args);
/** @returns {Promise<{ok: boolean, message: string, sizeLimit: number|null}>} */
export const smtpSizeLimit = (args) => invoke('smtpSizeLimit', args);
export const openExternalUrl = (args) => invoke('open_external_url', args);

// Virtual folders, sorting rules, vendors, contacts and AI.
export const virtualFolderCreate = (args) => invoke('virtualFolderCreate', args);
export const virtualFolderRename = (args) => invoke('virtualFolderRename', args);
export const virtualFolderDelete = (args) => invoke('virtualFolderDelete', args);
export const sortingRulesUpsert = (args) => invoke('sortingRulesUpsert', args);
export const sortingRulesDelete = (args) => invoke('sortingRulesDelete', args);
export const sortingRulesToggle = (args) => invoke('sortingRulesToggle', args);
export const vendorsUpsert = (args) => invoke('vendorsUpsert', args);
export const vendorsDelete = (args) => invoke('vendorsDelete', args);
export const contactsUpsert = (args) => invoke('contactsUpsert', args);
export const contactsDelete = (args) => invoke('contactsDelete', args);
export const aiSetSettings = (args) => invoke('aiSetSettings', args);
export const aiTestConnection = (args) => invoke('aiTestConnection', args);
export const aiImproveText = (args) => invoke('aiImproveText', args);

// More of device sync.
export const syncMarkAllPending = () => invoke('syncMarkAllPending');

// Reading answers. A record answer reports its own failure with ok false;
// anything that is not a record counts as a failure without a message.
export const isOk = (result) => result !== null && typeof result === 'object' && result.ok === true;

export function messageOf(result, fallback = '') {
  const message = result !== null && typeof result === 'object' ? result.message : undefined;
  return typeof message === 'string' && message !== '' ? message : fallback;
}

export const listOf = (value) => (Array.isArray(value) ? value : []);

// A byte answer as bytes: the desktop host hands it over as a Uint8Array,
// the test bridge as an array of numbers 0 to 255.
export const bytesOf = (value) => (value instanceof Uint8Array ? value : Uint8Array.from(listOf(value)));

// A rejected call as a call site shows it: its fixed lead, then the
// rejection's text (for example "Account list failed(invoke): " + text).
// The text of an error is its string form.
export const failureText = (lead, error) => `${lead}${String(error)}`;

// A list load as the settings lists do it: an optional progress text, the
// call, then the back end's message as the status and, when the answer is
// ok, the list under `field` (a missing list counts as empty; a failed load
// keeps the list it had). A rejection shows `lead` and its text.
export async function loadListInto(store, { call, progress, lead, resultKey, field }) {
  if (progress !== undefined) store.set({ statusText: progress });
  let result;
  try {
    result = await call();
  } catch (error) {
    store.set({ statusText: failureText(lead, error) });
    return;
  }
  const patch = { statusText: messageOf(result) };
  if (isOk(result)) patch[field] = listOf(result[resultKey]);
  store.set(patch);
}
