// Placeholder until this settings screen is built.
export function VendorsTab(_props) {
  return null;
}
