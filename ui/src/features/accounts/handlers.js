// The account settings' handlers (also used by the narrow layout).
// Placeholder until the account settings are built.
export {};
