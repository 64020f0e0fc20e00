// Placeholder until this settings screen is built.
export function AccountEditor(_props) {
  return null;
}
