// Placeholder until this settings screen is built.
export function AccountDeleteDialog(_props) {
  return null;
}
