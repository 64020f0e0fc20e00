// The layer fixed over the whole window behind a dialog, a window or an
// overlay, which centres its content: in a given background, or dimmed.
export const centringBackdrop = (background, zIndex, extra) => ({
  position: 'fixed',
  inset: 0,
  background,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  zIndex,
  ...extra,
});

export const dimmedBackdrop = (zIndex, padding) => centringBackdrop('rgba(0,0,0,0.35)', zIndex, { padding });
