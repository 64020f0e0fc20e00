// The page's store: every feature's fields, registered by its state module
// (imported here so that all of them are in place before a store is made),
// and the actions one feature offers the others, handed to them through
// `store.actions` so that no feature imports another.
import { createStore } from '../store/store.js';
import './state.js';
import '../features/accounts/state.js';
import '../features/ai/state.js';
import '../features/compose/state.js';
import '../features/contacts/state.js';
import '../features/mail/state.js';
import '../features/mail/folders/state.js';
import '../features/rules/state.js';
import '../features/sync/state.js';
import '../features/theme/state.js';
import '../features/vendors/state.js';
import { prefillFromMessage, startMessageTo } from '../features/compose/index.js';
import { addSenderToAddressBook } from '../features/contacts/senderActions.js';
import { showResortedMail } from '../features/mail/folders/index.js';
import { refreshHeaders } from '../features/mail/mailbox/index.js';
import { openMessageSource } from '../features/mail/message/index.js';
import { loadSortingRules } from '../features/rules/loadSortingRules.js';
import { addSenderAsVendor } from '../features/vendors/senderActions.js';

// Each is called with the store first; every store has its own copy.
const featureActions = {
  addSenderAsVendor,
  addSenderToAddressBook,
  loadSortingRules,
  openMessageSource,
  prefillFromMessage,
  refreshHeaders,
  showResortedMail,
  startMessageTo,
};

// `overrides` replaces defaults (the harness page and tests start from a
// given state).
export function createAppStore(overrides = {}, width) {
  return createStore(overrides, width, { ...featureActions });
}
