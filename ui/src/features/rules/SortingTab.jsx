// Placeholder until this settings screen is built.
export function SortingTab(_props) {
  return null;
}
