// The AI settings' handlers (also used by the narrow layout).
// Placeholder until the AI settings are built.
export {};
