import { afterEach, describe, expect, it, vi } from 'vitest';
import i18n, { initI18n } from '../i18n/index.js';
import { act, render, settle } from '../test/render.js';
import { lightThemeDefaults } from '../theme/theme.js';
import { estimatedLines, textChunks } from './chunks.js';
import { centredPosition, dragOffset, draggedPosition, resizedSize } from './geometry.js';
import {
  AccountDeleteConfirm,
  BlockAndUnsubscribeConfirm,
  BulkPermanentDeleteConfirm,
  ClassificationDebugWindow,
  MessageDeleteConfirm,
  RawSourceWindow,
  UnsubscribeResult,
} from './index.js';
import { DialogSurface } from './surface.jsx';

initI18n();

let view;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  await i18n.changeLanguage('en');
  vi.restoreAllMocks();
});

const mount = async (element) => {
  view = await render(element);
  return view.container;
};
const fire = (element, type, init = {}) =>
  act(async () => element.dispatchEvent(new MouseEvent(type, { bubbles: true, ...init })));
const buttonNamed = (root, name) =>
  [...root.querySelectorAll('button')].find((b) => b.title === name || b.textContent.trim() === name);
const dialog = (root) => root.querySelector('[role="dialog"]');
const titleOf = (root) => document.getElementById(dialog(root).getAttribute('aria-labelledby')).textContent;

describe('text window geometry', () => {
  it.each([
    [{ width: 1400, height: 650 }, { width: 800, height: 600 }, { x: 300, y: 25 }],
    // Smaller than the window: starts partly outside, not clamped.
    [{ width: 600, height: 400 }, { width: 800, height: 600 }, { x: -100, y: -100 }],
  ])('view %j, window %j: placed at %j', (view, rendered, expected) => {
    expect(centredPosition(view, rendered)).toEqual(expected);
  });

  it('a drag keeps the grip offset and has no bounds', () => {
    const offset = dragOffset({ x: 350, y: 40 }, { x: 300, y: 25 });
    expect(offset).toEqual({ x: 50, y: 15 });
    expect(draggedPosition({ x: 10, y: 5 }, offset)).toEqual({ x: -40, y: -10 });
    expect(draggedPosition({ x: 5000, y: 3000 }, offset)).toEqual({ x: 4950, y: 2985 });
  });

  it.each([
    [{ x: 100, y: 100 }, { width: 900, height: 700 }],
    [{ x: -1000, y: -1000 }, { width: 400, height: 300 }],
    [{ x: -350, y: 0 }, { width: 450, height: 600 }],
    [{ x: 0, y: -400 }, { width: 800, height: 300 }],
  ])('resizing from 800×600 by %j gives %j', (delta, size) => {
    const start = { x: 500, y: 500, width: 800, height: 600 };
    expect(resizedSize(start, { x: 500 + delta.x, y: 500 + delta.y })).toEqual(size);
  });
});

describe('text pieces', () => {
  it.each([
    ['empty', '', 8, ['']],
    ['short', 'ab\ncd', 8, ['ab\ncd']],
    ['cut after the last line break in reach', 'ab\ncd\nefgh\nij', 8, ['ab\ncd\n', 'efgh\nij']],
    ['a line longer than the limit', 'abcdefghijkl\nm', 5, ['abcde', 'fghij', 'kl\nm']],
    ['CRLF stays whole', 'abc\r\ndef\r\n', 6, ['abc\r\n', 'def\r\n']],
  ])('%s', (_what, text, limit, pieces) => {
    expect(textChunks(text, limit)).toEqual(pieces);
    expect(textChunks(text, limit).join('')).toBe(text);
  });

  it('guesses the height from line breaks and long lines', () => {
    expect(estimatedLines('a\nb\n', 100)).toBe(3);
    expect(estimatedLines('x'.repeat(250), 100)).toBe(3);
  });
});

describe('text windows', () => {
  const windowOf = (root) => dialog(root);
  const header = (root) => root.querySelector('.modal-header');

  it.each([
    [RawSourceWindow, { rawSource: 'Subject: x' }, 'Raw Email Source', '800px', '600px', 'break-all'],
    [ClassificationDebugWindow, { debugInfo: 'Folder: INBOX' }, 'Classification Information', '700px', '500px', ''],
  ])('%o: title, size, text and word breaking', async (Window, props, title, width, height, wordBreak) => {
    const root = await mount(<Window {...props} onClose={() => {}} />);
    expect(titleOf(root)).toBe(title);
    const win = windowOf(root);
    expect([win.style.width, win.style.height]).toEqual([width, height]);
    const pre = root.querySelector('pre');
    expect(pre.textContent).toBe(Object.values(props)[0]);
    expect(pre.children).toHaveLength(0);
    expect(pre.style.whiteSpace).toBe('pre-wrap');
    expect(pre.style.wordBreak).toBe(wordBreak);
    expect(document.activeElement).toBe(win);
  });

  it('drags by any press in the header, buttons too, and resizes from the handle down to 400×300', async () => {
    const added = vi.spyOn(window, 'addEventListener');
    const removed = vi.spyOn(window, 'removeEventListener');
    const moves = () => added.mock.calls.filter(([type]) => type === 'mousemove').length;
    const root = await mount(<RawSourceWindow rawSource="x" onClose={() => {}} />);
    const win = windowOf(root);
    // jsdom draws nothing, so the window was centred from a size of 0.
    const startLeft = parseFloat(win.style.left);
    const startTop = parseFloat(win.style.top);
    expect(moves()).toBe(0);

    await fire(buttonNamed(root, 'Copy'), 'mousedown', { clientX: 10, clientY: 10 });
    expect(moves()).toBe(1);
    expect(win.style.cursor).toBe('move');
    await fire(window, 'mousemove', { clientX: -90, clientY: -490 });
    expect([parseFloat(win.style.left), parseFloat(win.style.top)]).toEqual([startLeft - 100, startTop - 500]);
    await fire(window, 'mouseup');
    expect(removed.mock.calls.filter(([type]) => type === 'mousemove').length).toBe(1);
    expect(win.style.cursor).toBe('');

    const handle = root.querySelector('[data-testid="raw-source-window-resize"]');
    await fire(handle, 'mousedown', { clientX: 800, clientY: 600 });
    await fire(window, 'mousemove', { clientX: 900, clientY: 650 });
    expect([win.style.width, win.style.height]).toEqual(['900px', '650px']);
    await fire(window, 'mousemove', { clientX: 0, clientY: 0 });
    expect([win.style.width, win.style.height]).toEqual(['400px', '300px']);
    // A resize does not move the window.
    expect(parseFloat(win.style.left)).toBe(startLeft - 100);
    await fire(window, 'mouseup');
    await fire(window, 'mousemove', { clientX: 2000, clientY: 2000 });
    expect(win.style.width).toBe('400px');
  });

  it('Copy writes the whole text; a refused copy is ignored', async () => {
    const text = `Subject: long\r\n\r\n${'line of text\r\n'.repeat(5000)}`;
    const writeText = vi.fn(() => Promise.reject(new Error('denied')));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const root = await mount(<RawSourceWindow rawSource={text} onClose={() => {}} />);
    // Drawn in pieces that join to the whole text.
    expect(root.querySelector('pre').children.length).toBeGreaterThan(1);
    expect(root.querySelector('pre').textContent).toBe(text);
    await act(async () => buttonNamed(root, 'Copy').click());
    await settle();
    expect(writeText).toHaveBeenCalledWith(text);
    delete navigator.clipboard;
  });

  it('closes on a click on the backdrop or ✕, not on clicks inside or a press that began inside', async () => {
    const onClose = vi.fn();
    const root = await mount(<ClassificationDebugWindow debugInfo="report" onClose={onClose} />);
    const backdrop = dialog(root).parentElement;
    await fire(root.querySelector('pre'), 'mousedown');
    await fire(root.querySelector('pre'), 'click');
    // A resize released over the backdrop.
    await fire(root.querySelector('[data-testid="classification-window-resize"]'), 'mousedown');
    await fire(backdrop, 'mouseup');
    await fire(backdrop, 'click');
    expect(onClose).not.toHaveBeenCalled();
    await fire(backdrop, 'mousedown');
    await fire(backdrop, 'click');
    expect(onClose).toHaveBeenCalledTimes(1);
    await act(async () => buttonNamed(root, '✕').click());
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('draws mail text as text', async () => {
    const root = await mount(<RawSourceWindow rawSource={'<img src=x onerror=alert(1)>'} onClose={() => {}} />);
    expect(root.querySelector('img')).toBeNull();
    expect(root.querySelector('pre').textContent).toBe('<img src=x onerror=alert(1)>');
  });
});

describe('AccountDeleteConfirm', () => {
  const props = (over) => ({
    isOpen: true,
    deleteConfirmChecked: false,
    onClose: vi.fn(),
    onConfirmChange: vi.fn(),
    onConfirmDelete: vi.fn(),
    theme: lightThemeDefaults,
    ...over,
  });

  it('draws nothing while closed', async () => {
    const root = await mount(<AccountDeleteConfirm {...props({ isOpen: false })} />);
    expect(root.innerHTML).toBe('');
  });

  it.each([
    [false, lightThemeDefaults, true, '0.6', 'rgb(255, 255, 255)'],
    [true, lightThemeDefaults, false, '', 'rgb(220, 38, 38)'],
    [true, { ...lightThemeDefaults, dangerColor: undefined }, false, '', 'rgb(176, 0, 32)'],
  ])('ticked %s: Delete disabled %s, opacity %s, background %s', async (ticked, theme, disabled, opacity, background) => {
    const p = props({ deleteConfirmChecked: ticked, theme });
    const root = await mount(<AccountDeleteConfirm {...p} />);
    const del = buttonNamed(root, 'Delete');
    expect([del.disabled, del.style.opacity, del.style.background]).toEqual([disabled, opacity, background]);
    expect(root.querySelector('input[type="checkbox"]').checked).toBe(ticked);
    await act(async () => del.click());
    expect(p.onConfirmDelete).toHaveBeenCalledTimes(ticked ? 1 : 0);
    expect(titleOf(root)).toBe('Delete Account');
  });

  it('texts, tick and closing: a press on the backdrop closes, presses inside do not', async () => {
    const p = props();
    const root = await mount(<AccountDeleteConfirm {...p} />);
    expect(dialog(root).textContent).toContain(
      'Are you sure you want to delete this account? This will remove all account data from the database.',
    );
    const label = root.querySelector('label');
    expect(label.textContent).toBe('I confirm deletion of all account records from the database');
    await act(async () => label.click());
    expect(p.onConfirmChange).toHaveBeenCalledWith(true);
    await fire(dialog(root), 'mousedown');
    await fire(root.querySelector('p'), 'mousedown');
    expect(p.onClose).not.toHaveBeenCalled();
    await fire(dialog(root).parentElement, 'mousedown');
    await act(async () => buttonNamed(root, 'Cancel').click());
    await act(async () => buttonNamed(root, 'Close').click());
    expect(p.onClose).toHaveBeenCalledTimes(3);
    expect(document.activeElement).toBe(dialog(root));
  });
});

describe('message confirmations', () => {
  it('MessageDeleteConfirm: subject and sender as text, "(unknown)" for an empty sender, light preset without a theme', async () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    const root = await mount(
      <MessageDeleteConfirm isOpen messageSubject="<img src=x onerror=alert(1)>" messageFrom="" onConfirm={onConfirm} onCancel={onCancel} />,
    );
    expect(titleOf(root)).toBe('Trash?');
    expect(root.querySelector('img')).toBeNull();
    expect(root.querySelector('p').textContent).toBe('Subject: <img src=x onerror=alert(1)>From: (unknown)');
    expect(dialog(root).style.background).toBe('rgb(255, 255, 255)');
    expect(buttonNamed(root, 'Delete').style.borderRadius).toBe('6px');
    // The backdrop does nothing.
    await fire(dialog(root).parentElement, 'mousedown');
    await fire(dialog(root).parentElement, 'click');
    await act(async () => buttonNamed(root, 'Cancel').click());
    await act(async () => buttonNamed(root, 'Delete').click());
    expect([onCancel.mock.calls.length, onConfirm.mock.calls.length]).toEqual([1, 1]);
  });

  it('MessageDeleteConfirm without a subject has no paragraph', async () => {
    const root = await mount(<MessageDeleteConfirm isOpen messageSubject="" messageFrom="a@b" />);
    expect(root.querySelector('p')).toBeNull();
  });

  it.each([
    ['en', 'Permanently Delete?', 'Permanently delete 3 message(s)?', 'This action cannot be undone.', 'Permanently Delete'],
    ['es', '¿Eliminar permanentemente?', '¿Eliminar permanentemente 3 mensaje(s)?', 'Esta acción no se puede deshacer.', 'Eliminar permanentemente'],
  ])('BulkPermanentDeleteConfirm with 3 in %s', async (lang, title, message, warning, button) => {
    await i18n.changeLanguage(lang);
    const onConfirm = vi.fn();
    const root = await mount(
      <BulkPermanentDeleteConfirm isOpen messageCount={3} onConfirm={onConfirm} onCancel={() => {}} theme={{ ...lightThemeDefaults, dangerColor: undefined }} />,
    );
    expect(titleOf(root)).toBe(`⚠️ ${title}`);
    expect(root.querySelector('h3').style.color).toBe('rgb(220, 53, 69)');
    expect(root.querySelector('p').textContent).toBe(`${message}${warning}`);
    expect(root.querySelector('p strong').textContent).toBe(warning);
    await act(async () => buttonNamed(root, button).click());
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });
});

describe('Block & Unsubscribe', () => {
  it('the confirmation shows sender and subject as text and reports its choice', async () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    const root = await mount(
      <BlockAndUnsubscribeConfirm isOpen from="<b>news</b>@shop.example" subject="Deals" onConfirm={onConfirm} onCancel={onCancel} theme={lightThemeDefaults} />,
    );
    expect(titleOf(root)).toBe('Unsubscribe & Block');
    expect(root.querySelector('b')).toBeNull();
    expect(dialog(root).textContent).toContain('From: <b>news</b>@shop.example');
    expect([...root.querySelectorAll('li')].map((li) => li.textContent)).toEqual([
      'Use AI to find the unsubscribe link',
      "Block the sender's domain permanently",
      'Move this email to Spam',
    ]);
    expect(dialog(root).parentElement.style.zIndex).toBe('200');
    await fire(dialog(root).parentElement, 'mousedown');
    await act(async () => buttonNamed(root, 'Close').click());
    await act(async () => buttonNamed(root, 'Unsubscribe & Block').click());
    expect([onCancel.mock.calls.length, onConfirm.mock.calls.length]).toEqual([1, 1]);
  });

  it.each([
    ['https://shop.example/u', ['Close', 'Open Unsubscribe Link']],
    ['', ['Close']],
    [null, ['Close']],
  ])('the result with url %j offers %j', async (url, buttons) => {
    const onOpenUrl = vi.fn();
    const message = 'Blocked shop.example\n<img src=x onerror=alert(1)>';
    const root = await mount(
      <UnsubscribeResult isOpen message={message} unsubscribeUrl={url} onOpenUrl={onOpenUrl} onClose={() => {}} theme={lightThemeDefaults} />,
    );
    expect([...root.querySelectorAll('button')].map((b) => b.textContent)).toEqual(buttons);
    const box = root.querySelector('[data-testid="unsubscribe-result-message"]');
    expect(box.textContent).toBe(message);
    expect(root.querySelector('img')).toBeNull();
    expect([box.style.whiteSpace, box.style.wordBreak, box.style.overflowX]).toEqual(['pre-wrap', 'break-all', 'hidden']);
    if (buttons.length > 1) {
      await act(async () => buttonNamed(root, 'Open Unsubscribe Link').click());
      expect(onOpenUrl).toHaveBeenCalledTimes(1);
    }
  });

  it.each([[BlockAndUnsubscribeConfirm], [UnsubscribeResult], [MessageDeleteConfirm], [BulkPermanentDeleteConfirm]])(
    '%o draws nothing while closed',
    async (Dialog) => {
      const root = await mount(<Dialog isOpen={false} />);
      expect(root.innerHTML).toBe('');
    },
  );
});

describe('the dialog surface', () => {
  const surface = (props) => (
    <DialogSurface backdrop={{ position: 'fixed', inset: 0 }} backdropTestId="backdrop" titleId="t" {...props}>
      <span id="t">Title</span>
      <button type="button">Inside</button>
    </DialogSurface>
  );
  const backdropOf = (root) => root.querySelector('[data-testid="backdrop"]');

  // Events in order, each on the backdrop or inside the box; how many of
  // them together make one press outside.
  it.each([
    ['mousedown', [['mousedown', 'backdrop']], 1],
    ['mousedown', [['mousedown', 'box'], ['click', 'backdrop'], ['pointerdown', 'backdrop']], 0],
    ['pointerdown', [['pointerdown', 'backdrop']], 1],
    ['pointerdown', [['pointerdown', 'box'], ['mousedown', 'backdrop']], 0],
    ['click', [['mousedown', 'backdrop'], ['click', 'backdrop']], 1],
    // A press that began inside the box and ended outside, or a click alone.
    ['click', [['mousedown', 'box'], ['click', 'backdrop'], ['click', 'backdrop']], 0],
  ])('outside press by %s: %j closes %i time(s)', async (outsidePress, events, closes) => {
    const onOutsidePress = vi.fn();
    const root = await mount(surface({ onOutsidePress, outsidePress }));
    for (const [type, where] of events) await fire(where === 'box' ? dialog(root) : backdropOf(root), type);
    expect(onOutsidePress).toHaveBeenCalledTimes(closes);
  });

  it.each([
    [false, 1],
    [true, 0],
  ])('keepPresses %s: mouse-downs inside reach the page %i time(s)', async (keepPresses, reached) => {
    const onPage = vi.fn();
    document.addEventListener('mousedown', onPage);
    try {
      const root = await mount(surface({ keepPresses }));
      await fire(root.querySelector('button'), 'mousedown');
      expect(onPage).toHaveBeenCalledTimes(reached);
    } finally {
      document.removeEventListener('mousedown', onPage);
    }
  });

  it('Escape calls onEscape while shown, unless a capture listener stops it first', async () => {
    const onEscape = vi.fn();
    const escape = () => act(async () => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    await mount(surface({ onEscape }));
    await escape();
    expect(onEscape).toHaveBeenCalledTimes(1);
    const stop = (event) => event.stopImmediatePropagation();
    document.addEventListener('keydown', stop, true);
    await escape();
    document.removeEventListener('keydown', stop, true);
    expect(onEscape).toHaveBeenCalledTimes(1);
    await view.unmount();
    view = undefined;
    await escape();
    expect(onEscape).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['Escape', { key: 'Escape' }, 1],
    ['an Unidentified key of code Escape (WebKitGTK)', { key: 'Unidentified', code: 'Escape' }, 1],
    ['an Unidentified key of key code 27', { key: 'Unidentified', keyCode: 27 }, 1],
    ['another Unidentified key', { key: 'Unidentified', code: 'Tab', keyCode: 9 }, 0],
  ])('%s closes the dialog %i time(s)', async (_name, init, times) => {
    const onEscape = vi.fn();
    await mount(surface({ onEscape }));
    await act(async () => document.body.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, ...init })));
    expect(onEscape).toHaveBeenCalledTimes(times);
  });

  it('Escape closes only the newest of two dialogs shown', async () => {
    const under = vi.fn();
    const over = vi.fn();
    await mount(
      <>
        {surface({ onEscape: under })}
        <DialogSurface backdrop={{}} aria-label="over" onEscape={over} />
      </>,
    );
    await act(async () => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect([under.mock.calls.length, over.mock.calls.length]).toEqual([0, 1]);
  });

  // Where the focus is while the box is shown and after it goes; jsdom
  // lays nothing out, so a holding box has no stops and takes the focus
  // itself.
  it.each([
    [{}, 'box', 'opener'],
    [{ focus: 'surface' }, 'box', 'opener'],
    [{ focus: 'surface', returnFocus: false }, 'box', 'body'],
    [{ focus: 'none' }, 'opener', 'opener'],
  ])('focus %j: on %s while shown, then on %s', async (props, shown, after) => {
    const opener = document.createElement('button');
    document.body.appendChild(opener);
    try {
      opener.focus();
      const root = await mount(surface(props));
      const box = dialog(root);
      expect(document.activeElement).toBe(shown === 'box' ? box : opener);
      expect(box.getAttribute('tabindex')).toBe(props.focus === 'none' ? null : '-1');
      await view.unmount();
      view = undefined;
      expect(document.activeElement).toBe(after === 'opener' ? opener : document.body);
    } finally {
      opener.remove();
    }
  });
});
