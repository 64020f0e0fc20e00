// The vendor settings' handlers. Every successful save or delete raises
// `local-data-changed`, on which the sync loop runs a round trip.
import { isOk, vendorsDelete, vendorsUpsert } from '../../api/commands.js';
import { callWithStatus } from '../../api/statusCall.js';
import { notifyLocalDataChanged } from '../../shared/localDataChanged.js';
import { loadVendors } from './loadVendors.js';
import { emptyVendorForm } from './state.js';
import { vendorFormComplete } from './vendorText.js';
import { askConfirm, showNotice } from '../../dialogs/PageDialogs.jsx';

export { loadVendors };

export function resetVendorDetailEditor(store) {
  store.set({ editingVendorId: '', vendorForm: emptyVendorForm() });
}

export function addVendor(store) {
  resetVendorDetailEditor(store);
  store.set({ editorModal: 'vendor' });
}

export function editVendor(store, vendor) {
  store.set({
    editingVendorId: vendor.id,
    vendorForm: { id: vendor.id, vendor_name: vendor.vendor_name, vendor_url: vendor.vendor_url, folder: vendor.folder },
    editorModal: 'vendor',
  });
}

export function setVendorField(store, key, value) {
  store.set((state) => ({ vendorForm: { ...state.vendorForm, [key]: value } }));
}

export const closeVendorEditor = (store) => store.set({ editorModal: 'none' });

// The vendor to delete becomes the editor's only once the user confirmed,
// so a cancelled delete changes nothing.
export async function deleteVendor(store, id) {
  if (!(await askConfirm({ title: 'dialogs.delete_vendor' }))) return;
  store.set({ editingVendorId: id, statusText: 'Deleting vendor...' });
  const { result } = await callWithStatus(store, () => vendorsDelete({ id }), 'vendorsDelete failed(invoke): ');
  if (!isOk(result)) return;
  await loadVendors(store);
  resetVendorDetailEditor(store);
  notifyLocalDataChanged();
}

export async function saveVendor(store) {
  const { vendorForm: form, vendorSaving } = store.get();
  if (vendorSaving) return;
  if (!vendorFormComplete(form)) {
    store.set({ statusText: 'Please enter vendor name and URL.' });
    return;
  }
  store.set({ statusText: 'Saving vendor...', vendorSaving: true });
  try {
    // The four values go as typed; the back end trims what it compares.
    const { result, text } = await callWithStatus(
      store,
      () => vendorsUpsert({ vendor: form }),
      'vendorsUpsert failed(invoke): ',
    );
    if (!isOk(result)) {
      // Refused or rejected, the text is also shown in a notice.
      showNotice({ title: 'dialogs.vendor_not_saved', message: text });
      return;
    }
    await loadVendors(store);
    store.set({ editorModal: 'none' });
    // The save sorted the vendor's cached mail into its folder.
    await store.actions.showResortedMail?.(store);
    notifyLocalDataChanged();
  } finally {
    store.set({ vendorSaving: false });
  }
}
