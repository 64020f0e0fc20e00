// The theme settings' handlers (also used by the narrow layout).
// Placeholder until the theme editor is built.
export {};
