// Placeholder until this settings screen is built.
export function VendorEditor(_props) {
  return null;
}
