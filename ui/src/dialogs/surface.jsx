// What the dialogs share: a backdrop fixed over the whole window that
// centres its content, and the dialog surface, named by its title, which
// holds the keyboard while it is shown (useDialogFocus).
import { useRef } from 'react';
import { useDialogFocus } from '../controls/dialogFocus.js';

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
  useDialogFocus(ref);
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
