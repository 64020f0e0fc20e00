// The dimmed layer that covers the page behind a window or an overlay and
// centres it.
export const dimmedBackdrop = (zIndex, padding) => ({
  position: 'fixed',
  inset: 0,
  background: 'rgba(0,0,0,0.35)',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  zIndex,
  padding,
});
