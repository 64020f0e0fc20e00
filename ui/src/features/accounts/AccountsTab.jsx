// Placeholder until this settings screen is built.
export function AccountsTab(_props) {
  return null;
}
