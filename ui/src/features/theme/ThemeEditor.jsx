// Placeholder until this settings screen is built.
export function ThemeEditor(_props) {
  return null;
}
