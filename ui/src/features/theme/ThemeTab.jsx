// Placeholder until this settings screen is built.
export function ThemeTab(_props) {
  return null;
}
