// A dialog that holds the keyboard while it is open: it takes the focus
// (its first field, else its first button), Tab and Shift+Tab go round
// inside it and never reach the page behind, and when it closes the focus
// goes back to the control that had it before (the one that opened it).
// A window that takes the focus onto itself rather than onto its first
// field uses useSurfaceFocus; it holds Tab in the same way.
import { useEffect, useLayoutEffect } from 'react';

const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex], [contenteditable]:not([contenteditable="false"])';
const FIELD = 'input, select, textarea, [contenteditable]:not([contenteditable="false"])';

// The dialogs open now, the newest last: only the newest one handles Tab.
const holders = [];

// An editable element without a tabindex of its own is a Tab stop, though
// WebKit reports its tabIndex as -1.
function tabIndexOf(element) {
  if (!element.hasAttribute('tabindex') && element.isContentEditable) return 0;
  return element.tabIndex;
}

function reachable(element) {
  if (element.disabled || tabIndexOf(element) < 0 || element.closest('[hidden], [inert]')) return false;
  return element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
}

// The elements inside `container` that Tab stops at, in document order.
export function tabStops(container) {
  return [...container.querySelectorAll(FOCUSABLE)].filter(reachable);
}

// Where the focus goes when the dialog opens.
export function firstStop(container) {
  const stops = tabStops(container);
  return stops.find((element) => element.matches(FIELD)) ?? stops[0] ?? null;
}

// The Tab key, with or without Shift. WebKitGTK gives Shift+Tab (the
// ISO_Left_Tab key value) as an "Unidentified" key of code Tab.
export function isTabKey(event) {
  return event.key === 'Tab' || (event.key === 'Unidentified' && (event.code === 'Tab' || event.keyCode === 9));
}

// The Escape key. WebKitGTK can give it, as other keys, as an
// "Unidentified" key that still carries its code or key code.
export function isEscapeKey(event) {
  return (
    event.key === 'Escape' ||
    event.key === 'Esc' ||
    ((event.key === 'Unidentified' || event.key === undefined) && (event.code === 'Escape' || event.keyCode === 27))
  );
}

// The focus moved by the Tab key (the hold moves it itself), shown as the
// web view shows a focus reached by the keyboard. WebKit does not always
// take a focus moved by script for one (a button then shows no ring): the
// element then draws the web view's own ring until it loses the focus.
const KEYBOARD_RING = 'auto 5px -webkit-focus-ring-color';

function showKeyboardFocus(element) {
  element.focus();
  if (element !== document.activeElement || element.matches(':focus-visible')) return;
  const own = element.style.getPropertyValue('outline');
  element.style.setProperty('outline', KEYBOARD_RING);
  element.addEventListener('blur', () => element.style.setProperty('outline', own), { once: true });
}

// Tab and Shift+Tab go round the stops of `container` while it is the
// newest holder; returns what ends the hold.
function holdTab(container) {
  const holder = { container };
  holders.push(holder);
  const onKeyDown = (event) => {
    if (!isTabKey(event) || event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    if (holders[holders.length - 1] !== holder) return;
    event.preventDefault();
    const stops = tabStops(container);
    if (stops.length === 0) {
      container.focus({ preventScroll: true });
      return;
    }
    const at = stops.indexOf(document.activeElement);
    const step = event.shiftKey ? -1 : 1;
    const next = at === -1 ? (event.shiftKey ? stops.length - 1 : 0) : (at + step + stops.length) % stops.length;
    showKeyboardFocus(stops[next]);
  };
  document.addEventListener('keydown', onKeyDown);
  return () => {
    document.removeEventListener('keydown', onKeyDown);
    holders.splice(holders.indexOf(holder), 1);
  };
}

// `ref`: the dialog's element; `active`: whether the dialog is shown now
// (for a component that stays mounted while closed).
export function useDialogFocus(ref, active = true) {
  useEffect(() => {
    const container = ref.current;
    if (!active || !container) return undefined;
    const before = document.activeElement;
    const opener = before instanceof HTMLElement && before !== document.body && !container.contains(before) ? before : null;
    const release = holdTab(container);
    (firstStop(container) ?? container).focus({ preventScroll: true });
    return () => {
      release();
      // Back to the opener, unless the focus has meanwhile gone somewhere
      // else on purpose (another dialog, a field of the page).
      const now = document.activeElement;
      const lost = !now || now === document.body || container.contains(now);
      if (opener && opener.isConnected && lost) opener.focus({ preventScroll: true });
    };
  }, [ref, active]);
}

// The element itself takes the focus as soon as it is drawn (before the
// page paints) and holds Tab as a dialog does; with `giveBack`, the element
// that had the focus before gets it again when this one goes, if it is
// still on the page. `active` as for useDialogFocus.
export function useSurfaceFocus(ref, active, giveBack) {
  useLayoutEffect(() => {
    const container = ref.current;
    if (!active || !container) return undefined;
    const previous = document.activeElement;
    const release = holdTab(container);
    container.focus({ preventScroll: true });
    return () => {
      release();
      if (giveBack && previous instanceof HTMLElement && previous.isConnected) previous.focus();
    };
  }, [ref, active, giveBack]);
}
