// The layout class from the window width: below 768 px the narrow layout,
// otherwise the desktop frame ("tablet" below 1024 px behaves exactly like
// "desktop").
export function deviceClassFor(width) {
  if (width < 768) return 'mobile';
  if (width < 1024) return 'tablet';
  return 'desktop';
}
