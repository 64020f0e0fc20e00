// Fields of the vendor settings.
import { registerState } from '../../store/store.js';

export const emptyVendorForm = () => ({ id: '', vendor_name: '', vendor_url: '', folder: '' });

export function vendorsDefaults() {
  return {
    vendors: [],
    vendorSearch: '',
    editingVendorId: '',
    vendorForm: emptyVendorForm(),
    // A save is running: Save stays disabled, so a second press cannot
    // send the same vendor again.
    vendorSaving: false,
  };
}

registerState({ defaults: vendorsDefaults });
