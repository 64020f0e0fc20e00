// What the dialogs share: a backdrop fixed over the whole window that
// centres its content (controls/backdrop.js), and the dialog surface,
// named by its title, which holds the keyboard while it is shown
// (useDialogFocus).
import { useRef } from 'react';
import { centringBackdrop } from '../controls/backdrop.js';
import { useDialogFocus } from '../controls/dialogFocus.js';

export { centringBackdrop };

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
