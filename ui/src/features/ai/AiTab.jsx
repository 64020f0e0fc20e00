// Placeholder until this settings screen is built.
export function AiTab(_props) {
  return null;
}
