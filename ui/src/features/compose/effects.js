// Message composition's effects of the application root (the "open-compose"
// listener). Placeholder until message composition is built.
export function useComposeEffects(_store) {}
