import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, render } from '../test/render.js';
import { darkThemeDefaults, lightThemeDefaults } from '../theme/theme.js';
import { IconButton } from './IconButton.jsx';
import { MailIcon } from './icons.jsx';
import * as icons from './icons.jsx';
import { PrimaryButton } from './PrimaryButton.jsx';

const L = lightThemeDefaults;
const rgb = (hex) => {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255})`;
};

let view;
afterEach(() => view?.unmount());

async function mount(element) {
  view = await render(element);
  return view.container.querySelector('button');
}

// React listens for enter and leave through mouseover and mouseout.
const pointer = {
  enter: (el) => el.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })),
  leave: (el) => el.dispatchEvent(new MouseEvent('mouseout', { bubbles: true })),
  press: (el) => el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })),
  release: (el) => el.dispatchEvent(new MouseEvent('mouseup', { bubbles: true })),
};
const run = (button, steps) =>
  act(async () => {
    for (const step of steps) pointer[step](button);
  });

describe('PrimaryButton', () => {
  it.each([
    [{}, [], L.primaryButtonBackground],
    [{}, ['enter'], L.primaryButtonHover],
    [{}, ['press'], L.primaryButtonHover],
    [{}, ['enter', 'leave'], L.primaryButtonBackground],
    // Leaving with the mouse button still down clears the pressed look.
    [{}, ['enter', 'press', 'leave'], L.primaryButtonBackground],
    [{}, ['press', 'release'], L.primaryButtonBackground],
    [{ active: true }, [], L.activeBackground],
    [{ active: true }, ['enter'], L.activeBackground],
    [{ active: true }, ['enter', 'press'], L.activeBackground],
    [{ disabled: true }, ['enter', 'press'], L.primaryButtonBackground],
    [{ style: { background: '#16a34a' } }, ['enter', 'press'], '#16a34a'],
  ])('%j after %j shows %s', async (props, steps, background) => {
    const button = await mount(
      <PrimaryButton theme={L} {...props}>
        Save
      </PrimaryButton>,
    );
    await run(button, steps);
    expect(button.style.background).toBe(rgb(background));
    // White on the light preset's pale active tint would not read: the
    // active button takes the main text colour there.
    expect(button.style.color).toBe(rgb(props.active ? L.textPrimary : L.primaryButtonText));
  });

  it('keeps the primary text on an active background it reads on (the dark preset)', async () => {
    const button = await mount(<PrimaryButton theme={darkThemeDefaults} active />);
    expect([button.style.background, button.style.color]).toEqual(['rgb(26, 58, 90)', 'rgb(255, 255, 255)']);
  });

  it.each([
    [false, 'pointer', '1'],
    [true, 'not-allowed', '0.6'],
  ])('disabled %s: cursor %s, opacity %s; the theme gives font, size and corners', async (disabled, cursor, opacity) => {
    const button = await mount(<PrimaryButton theme={darkThemeDefaults} disabled={disabled} />);
    expect([button.style.cursor, button.style.opacity, button.disabled]).toEqual([cursor, opacity, disabled]);
    expect([button.style.borderRadius, button.style.fontSize, button.style.fontWeight]).toEqual(['0', '14px', '600']);
    expect(button.style.fontFamily).toContain('system-ui');
    expect(button.style.minWidth).toBe('clamp(100px, 18vw, 140px)');
  });
});

describe('IconButton', () => {
  it.each([
    [{}, [], L.buttonBackground],
    [{}, ['enter'], L.buttonHoverBackground],
    [{}, ['press'], L.buttonHoverBackground],
    [{}, ['enter', 'leave'], L.buttonBackground],
    [{}, ['press', 'release'], L.buttonBackground],
    [{ active: true }, [], L.activeBackground],
    [{ active: true }, ['enter'], L.buttonHoverBackground],
    [{ active: true }, ['enter', 'leave'], L.activeBackground],
    [{ disabled: true }, ['enter', 'press'], L.buttonBackground],
  ])('%j after %j shows %s', async (props, steps, background) => {
    const button = await mount(
      <IconButton theme={L} title="Check for new emails" {...props}>
        <MailIcon />
      </IconButton>,
    );
    await run(button, steps);
    expect(button.style.background).toBe(rgb(background));
    expect(button.style.cursor).toBe('pointer');
    expect(button.style.color).toBe(rgb(props.active ? L.textPrimary : L.buttonText));
  });
});

describe.each([
  ['PrimaryButton', PrimaryButton],
  ['IconButton', IconButton],
])('%s passes the pointer on', (_, Button) => {
  it.each([false, true])('calls the caller\'s handlers after its own step (disabled: %s)', async (disabled) => {
    const seen = [];
    const handler = (name) =>
      vi.fn((event) => {
        // The button's own step has happened by now.
        seen.push([name, event.currentTarget.style.background]);
      });
    const handlers = {
      onMouseEnter: handler('enter'),
      onMouseDown: handler('press'),
      onMouseUp: handler('release'),
      onMouseLeave: handler('leave'),
    };
    const button = await mount(<Button theme={L} disabled={disabled} {...handlers} />);
    // React itself delivers no press or release to a disabled button, so
    // the button's handlers are called through the props React holds for
    // the element.
    const props = button[Object.keys(button).find((key) => key.startsWith('__reactProps$'))];
    await act(async () => {
      for (const name of ['onMouseEnter', 'onMouseDown', 'onMouseUp', 'onMouseLeave']) {
        props[name]({ currentTarget: button });
      }
    });
    expect(seen.map(([name]) => name)).toEqual(['enter', 'press', 'release', 'leave']);
    if (Button === IconButton && !disabled) expect(seen[0][1]).toBe(rgb(L.buttonHoverBackground));
    if (disabled) expect(new Set(seen.map(([, background]) => background)).size).toBe(1);
  });
});

describe('icons', () => {
  it('are 22 outline drawings of 18 px in the current colour, hidden from assistive technology', async () => {
    const all = Object.values(icons);
    expect(all).toHaveLength(22);
    view = await render(
      <div>
        {all.map((Icon) => (
          <Icon key={Icon.name} />
        ))}
      </div>,
    );
    for (const svg of view.container.querySelectorAll('svg')) {
      expect(
        ['width', 'height', 'viewBox', 'fill', 'stroke', 'stroke-width', 'stroke-linecap', 'stroke-linejoin', 'aria-hidden'].map((a) =>
          svg.getAttribute(a),
        ),
      ).toEqual(['18', '18', '0 0 24 24', 'none', 'currentColor', '2', 'round', 'round', 'true']);
    }
  });
});
