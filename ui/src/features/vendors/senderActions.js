// Adding the open message's sender's domain as a new vendor: the settings
// view opens on the vendors tab with the vendor editor kept open across
// that switch, prefilled with the domain and the selected virtual folder
// (none for the inbox).
import { domainOfAddress, extractEmailAddress } from '../../shared/addresses.js';
import { loadVendors } from './loadVendors.js';

export { domainOfAddress };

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
