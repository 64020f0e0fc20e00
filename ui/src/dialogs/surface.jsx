// What the dialogs share: a backdrop fixed over the whole window that
// centres its content, and the dialog surface, named by its title, which
// takes the keyboard focus when it appears.
import { useEffect, useRef } from 'react';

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

export function DialogSurface({ titleId, style, children }) {
  const ref = useRef(null);
  useEffect(() => {
    ref.current?.focus({ preventScroll: true });
  }, []);
  return (
    <div
      ref={ref}
      role="dialog"
      aria-modal="true"
      aria-labelledby={titleId}
      tabIndex={-1}
      style={{ outline: 'none', boxSizing: 'border-box', ...style }}
    >
      {children}
    </div>
  );
}
