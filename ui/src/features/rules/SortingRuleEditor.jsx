// Placeholder until this settings screen is built.
export function SortingRuleEditor(_props) {
  return null;
}
