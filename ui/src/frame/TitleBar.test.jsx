import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridge } from '../bridge/index.js';
import { createMockBridge } from '../bridge/mock.js';
import { act, render, settle } from '../test/render.js';
import { lightThemeDefaults } from '../theme/theme.js';
import { TitleBar } from './TitleBar.jsx';

const press = (element, type, init = {}) =>
  act(async () => element.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, ...init })));

describe('TitleBar', () => {
  let bridge;
  let view;

  beforeEach(async () => {
    bridge = createMockBridge({ 'window.close': () => Promise.reject('operation not allowed') });
    installBridge(bridge);
    view = await render(<TitleBar theme={lightThemeDefaults} />);
  });
  afterEach(() => view.unmount());

  const button = (label) => [...view.container.querySelectorAll('button')].find((b) => b.textContent === label);
  const operations = () => bridge.calls.map((c) => c.name);

  it('shows the logo and the three window buttons, each running its window operation', async () => {
    expect(view.container.querySelector('img').getAttribute('alt')).toBe('Vantaro');
    for (const label of ['−', '☐', '✕']) await press(button(label), 'click');
    await settle();
    // A refused close has no visible effect and raises nothing.
    expect(operations()).toEqual(['window.minimize', 'window.toggleMaximize', 'window.close']);
  });

  it('starts moving the window on a primary press of the bar, not of a button', async () => {
    const bar = view.container.querySelector('[data-drag-region]');
    await press(bar, 'mousedown');
    await press(view.container.querySelector('img'), 'mousedown');
    await press(bar, 'mousedown', { button: 2 });
    await press(button('✕'), 'mousedown');
    expect(operations()).toEqual(['window.startDragging', 'window.startDragging']);
  });

  it('colours a button under the pointer and clears it when the pointer leaves', async () => {
    const close = button('✕');
    await act(async () => close.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
    expect(close.style.background).toBe('rgb(232, 17, 35)');
    await act(async () => close.dispatchEvent(new MouseEvent('mouseout', { bubbles: true })));
    expect(close.style.background).toBe('transparent');
  });
});
