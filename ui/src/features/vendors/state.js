// Fields of the vendor settings.
export function vendorsDefaults() {
  return {
    vendors: [],
    vendorSearch: '',
    editingVendorId: '',
    vendorForm: { id: '', vendor_name: '', vendor_url: '', folder: '' },
  };
}
