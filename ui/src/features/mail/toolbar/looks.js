// How a toolbar control looks while it is disabled.
export const DISABLED_OPACITY = 0.45;

export const disabledLook = (disabled) => (disabled ? { opacity: DISABLED_OPACITY, cursor: 'not-allowed' } : {});
