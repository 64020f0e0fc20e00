// The one surface every dialog, window and overlay of the page is drawn on:
// a backdrop fixed over the whole window (its look from
// controls/backdrop.js) with the dialog box on it, named by its title. The
// surface decides what presses on the backdrop do, whether mouse-downs
// inside the box go any further, what happens to the keyboard focus while
// the box is shown and whether Escape closes it; each dialog says which of
// these it wants and draws only its own content.
import { useEffect, useRef } from 'react';
import { centringBackdrop } from '../controls/backdrop.js';
import { isEscapeKey, useDialogFocus, useSurfaceFocus } from '../controls/dialogFocus.js';

export { centringBackdrop };

const onBackdropItself = (event) => event.target === event.currentTarget;

// The backdrop's handlers for `onOutsidePress`: a mouse-down or a
// pointer-down on the backdrop itself, or a click that both began and
// ended on it (so that a drag or resize released outside the box does not
// count).
function backdropHandlers(outsidePress, onOutsidePress, pressedOnBackdrop) {
  if (!onOutsidePress) return {};
  if (outsidePress === 'pointerdown') {
    return { onPointerDown: (event) => onBackdropItself(event) && onOutsidePress(event) };
  }
  if (outsidePress === 'click') {
    return {
      onMouseDown: (event) => {
        pressedOnBackdrop.current = onBackdropItself(event);
      },
      onClick: (event) => {
        if (onBackdropItself(event) && pressedOnBackdrop.current) onOutsidePress();
        pressedOnBackdrop.current = false;
      },
    };
  }
  return { onMouseDown: (event) => onBackdropItself(event) && onOutsidePress(event) };
}

const keepInside = (event) => event.stopPropagation();

// The surfaces shown that close on Escape, the newest last: Escape answers
// only the newest (a dialog opened over another closes alone). One listener
// on the document serves them all; a listener of the capture phase that
// stops the key first (a list open inside the dialog) keeps it from
// closing the dialog.
const escapeStack = [];

function onEscapeKey(event) {
  if (!isEscapeKey(event) || escapeStack.length === 0) return;
  escapeStack.at(-1).current?.();
}

function useEscape(onEscape) {
  const latest = useRef(onEscape);
  useEffect(() => {
    latest.current = onEscape;
  });
  const wanted = typeof onEscape === 'function';
  useEffect(() => {
    if (!wanted) return undefined;
    if (escapeStack.length === 0) document.addEventListener('keydown', onEscapeKey);
    escapeStack.push(latest);
    return () => {
      escapeStack.splice(escapeStack.indexOf(latest), 1);
      if (escapeStack.length === 0) document.removeEventListener('keydown', onEscapeKey);
    };
  }, [wanted]);
}

// The box's focus, by `focus`:
//   'hold'    it takes the focus to its first field (else its first
//             button), keeps Tab inside and gives the focus back to its
//             opener when it goes (useDialogFocus);
//   'surface' the box itself takes the focus when it is drawn, keeps Tab
//             inside, and with `returnFocus` gives it back when it goes;
//   'none'    it leaves the focus where it is.
function useBoxFocus(box, focus, returnFocus) {
  useDialogFocus(box, focus === 'hold');
  useSurfaceFocus(box, focus === 'surface', returnFocus);
}

// Options:
//   backdrop        the backdrop's style (centringBackdrop, dimmedBackdrop …)
//   backdropTestId  the backdrop's data-testid
//   onOutsidePress  called for a press on the backdrop outside the box
//                   (given the mouse-down event for 'mousedown');
//                   `outsidePress` says which: 'mousedown' (the default),
//                   'pointerdown' or 'click'; without it the backdrop does
//                   nothing
//   keepPresses     mouse-downs inside the box reach neither the backdrop
//                   nor the page's listeners of the bubble phase (those of
//                   the capture phase still see them)
//   onEscape        Escape closes the dialog: the callback that does it
//   focus, returnFocus   see useBoxFocus; 'hold' by default
//   tabIndex        the box's own; -1 by default while it takes the focus
//                   (null: the box itself is never focused)
//   ref             a ref object that gets the box's element
//   titleId         the id of the element that holds the title; boxes
//                   without one give `aria-label`
//   style           the box's look; every box counts its border and
//                   padding in its size, and one that holds the focus
//                   draws no focus ring of its own
// Other props (aria-*, data-*) go to the box.
export function DialogSurface({
  backdrop,
  backdropTestId,
  onOutsidePress,
  outsidePress = 'mousedown',
  keepPresses = false,
  onEscape,
  focus = 'hold',
  returnFocus = true,
  tabIndex = focus === 'none' ? undefined : -1,
  ref,
  titleId,
  style,
  children,
  ...boxProps
}) {
  const own = useRef(null);
  const box = ref ?? own;
  const pressedOnBackdrop = useRef(false);
  useBoxFocus(box, focus, returnFocus);
  useEscape(onEscape);
  return (
    <div data-testid={backdropTestId} style={backdrop} {...backdropHandlers(outsidePress, onOutsidePress, pressedOnBackdrop)}>
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={tabIndex}
        onMouseDown={keepPresses ? keepInside : undefined}
        {...boxProps}
        style={{ boxSizing: 'border-box', ...(focus === 'hold' ? { outline: 'none' } : null), ...style }}
      >
        {children}
      </div>
    </div>
  );
}
