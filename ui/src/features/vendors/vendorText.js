// The pure pieces of the vendor settings: the search filter and what Save
// needs.

// A blank search shows every vendor; otherwise a vendor shows when its
// name or URL, lower-cased, contains the search text lower-cased as typed
// (spaces at its ends included).
export function filterVendors(vendors, search) {
  const text = String(search ?? '');
  if (text.trim() === '') return vendors;
  const needle = text.toLowerCase();
  return vendors.filter(
    (vendor) =>
      String(vendor.vendor_name ?? '').toLowerCase().includes(needle) ||
      String(vendor.vendor_url ?? '').toLowerCase().includes(needle),
  );
}

// Save needs a name and a URL with a character other than white space.
export const vendorFormComplete = (form) =>
  String(form?.vendor_name ?? '').trim() !== '' && String(form?.vendor_url ?? '').trim() !== '';
