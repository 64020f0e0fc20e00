// Typing into form controls of a mounted page as the browser does: the
// native value setter, then the event React listens to.
import { act } from './render.js';

export async function typeInto(element, value) {
  const prototype = element instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(prototype, 'value').set;
  await act(async () => {
    setter.call(element, value);
    element.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

export async function choose(select, value) {
  await act(async () => {
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

export const click = (element) => act(async () => element.click());

// The control a label names (by its text), found through the label's `for`
// or the control inside it.
export function labelled(root, text) {
  const label = [...root.querySelectorAll('label')].find((l) => l.textContent.trim() === text);
  if (!label) throw new Error(`no label ${text}`);
  return label.htmlFor ? root.ownerDocument.getElementById(label.htmlFor) : label.querySelector('input, select, textarea');
}

export const buttonNamed = (root, name) =>
  [...root.querySelectorAll('button')].find(
    (b) => b.getAttribute('aria-label') === name || b.title === name || b.textContent.trim() === name,
  );
