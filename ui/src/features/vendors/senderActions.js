// Adding the open message's sender's domain as a new vendor: the settings
// view opens on the vendors tab with the vendor editor kept open across
// that switch, prefilled with the domain and the selected virtual folder
// (none for the inbox).
import { extractEmailAddress } from '../mail/mailbox/index.js';
import { loadVendors } from './loadVendors.js';

// The text after the first "@" up to the next one; empty without an "@".
export function domainOfAddress(address) {
  const parts = String(address ?? '').split('@');
  return parts.length < 2 ? '' : parts[1];
}

export function addSenderAsVendor(store) {
  const { openMessage, selectedFolder } = store.get();
  if (!openMessage) return;
  const domain = domainOfAddress(extractEmailAddress(openMessage.from ?? ''));
  store.refs.skipNextEditorReset = true;
  store.set({
    activeView: 'settings',
    settingsTab: 'vendors',
    editingVendorId: '',
    vendorForm: { id: '', vendor_name: '', vendor_url: domain, folder: selectedFolder === 'INBOX' ? '' : selectedFolder },
    editorModal: 'vendor',
  });
  loadVendors(store);
}
