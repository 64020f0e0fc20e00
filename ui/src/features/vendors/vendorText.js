// The pure pieces of the vendor settings: the search filter and the domain
// of a sender.
import { extractEmailAddress } from '../mail/mailbox/index.js';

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

// The domain of a sender: the text after the first at sign of its address,
// up to the next at sign if there is one; empty without an at sign. A
// subdomain is kept whole for the user to shorten.
export function senderDomain(from) {
  const address = extractEmailAddress(from ?? '');
  const at = address.indexOf('@');
  if (at < 0) return '';
  const rest = address.slice(at + 1);
  const next = rest.indexOf('@');
  return next < 0 ? rest : rest.slice(0, next);
}

// Save needs a name and a URL with a character other than white space.
export const vendorFormComplete = (form) =>
  String(form?.vendor_name ?? '').trim() !== '' && String(form?.vendor_url ?? '').trim() !== '';
