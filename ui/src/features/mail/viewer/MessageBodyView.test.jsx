import { afterEach, beforeEach, expect, test } from 'vitest';
import { createAppStore } from '../../../test/store.js';
import { StoreProvider, useAppState } from '../../../store/store.js';
import { installBridge } from '../../../bridge/index.js';
import { createMockBridge } from '../../../bridge/mock.js';
import { act, settle } from '../../../test/render.js';
import { MessageBodyView, viewerWork } from './index.js';
import { SLICED_FROM } from './MessageBodyView.jsx';

const HTML = '<p>Hello</p><img src="https://img.test/a.png" width="3">';

// A message pane that also draws the status line, so a new status redraws
// the viewer's parent with the same message.
function Pane({ messageKey, html = HTML, securityLevel, securityReasons }) {
  const status = useAppState((s) => s.statusText);
  return (
    <div>
      <span>{status}</span>
      <MessageBodyView html={html} messageKey={messageKey} securityLevel={securityLevel} securityReasons={securityReasons} />
    </div>
  );
}

let view;
let store;
beforeEach(() => {
  installBridge(createMockBridge());
  store = createAppStore();
});
afterEach(async () => {
  await view?.unmount();
  view = null;
});

// The pane drawn into a root the test keeps, to draw it again with new props.
async function mountPane(props) {
  const { createRoot } = await import('react-dom/client');
  const container = document.createElement('div');
  document.body.appendChild(container);
  const root = createRoot(container);
  const draw = (p) =>
    act(async () =>
      root.render(
        <StoreProvider store={store}>
          <Pane {...p} />
        </StoreProvider>,
      ),
    );
  await draw(props);
  await settle();
  view = {
    container,
    draw,
    async unmount() {
      await act(async () => root.unmount());
      container.remove();
    },
  };
  return view;
}

const frame = () => view.container.querySelector('iframe');
const loadImagesButton = () => [...view.container.querySelectorAll('button')].find((b) => b.textContent === 'Load Images');

test('a new status neither prepares the body again nor replaces the frame', async () => {
  await mountPane({ messageKey: 'a:INBOX:1' });
  const before = { ...viewerWork };
  const element = frame();
  const srcdoc = element.getAttribute('srcdoc');
  await act(async () => store.set({ statusText: 'Loaded message (3ms)' }));
  await act(async () => store.set({ statusText: 'Ready' }));
  expect(view.container.textContent).toContain('Ready');
  expect(viewerWork).toEqual(before);
  expect(frame()).toBe(element);
  expect(frame().getAttribute('srcdoc')).toBe(srcdoc);
});

test('the frame: sandboxed to scripts, keyed by message and mode, a new token each time', async () => {
  await mountPane({ messageKey: 'a:INBOX:1' });
  const first = frame();
  expect(first.getAttribute('sandbox')).toBe('allow-scripts');
  expect(first.getAttribute('title')).toBe('email_content');
  const token = (el) => el.getAttribute('srcdoc').match(/data-token="([0-9a-f]{32})"/)[1];
  expect(first.getAttribute('srcdoc')).toContain('<img src="" width="3">');
  const prepared = viewerWork.prepared;

  // Another message with the same HTML: a new frame, no new preparation.
  await view.draw({ messageKey: 'a:INBOX:2' });
  expect(frame()).not.toBe(first);
  expect(token(frame())).not.toBe(token(first));
  expect(viewerWork.prepared).toBe(prepared);

  // Load Images: proxy mode for that key, prepared again, a new frame.
  await act(async () => loadImagesButton().click());
  expect(loadImagesButton()).toBeUndefined();
  expect(frame().getAttribute('srcdoc')).toContain('data-remote-src="https://img.test/a.png"');
  expect(viewerWork.prepared).toBe(prepared + 1);

  // Back to the first key: blocked; the second stays allowed in this viewer.
  await view.draw({ messageKey: 'a:INBOX:1' });
  await settle();
  expect(loadImagesButton()).toBeDefined();
  await view.draw({ messageKey: 'a:INBOX:2' });
  await settle();
  expect(loadImagesButton()).toBeUndefined();
});

test('the blocked-content banner waits for detection and needs remote content', async () => {
  await mountPane({ messageKey: 'a:INBOX:1', html: '<p>no remote</p><img src="cid:x">' });
  expect(loadImagesButton()).toBeUndefined();
  await view.draw({ messageKey: 'a:INBOX:3', html: HTML });
  await settle();
  expect(loadImagesButton()).toBeDefined();
});

// A body over the sliced size, its remote image (if any) at the very end,
// so detection has to read all of it.
const longBody = (tail) => `${'<p>filler text</p>'.repeat(Math.ceil(SLICED_FROM / 18) + 1)}${tail}`;

// Draws until `check()` holds (the long body is detected and prepared in
// slices, as many tasks as it takes).
async function drawnUntil(check, what) {
  for (let round = 0; round < 2000; round += 1) {
    if (check()) return;
    await settle();
  }
  throw new Error(`never drawn: ${what}`);
}

test('a long body: the banner once detection finds remote content at its very end, and only then', async () => {
  await mountPane({ messageKey: 'a:INBOX:1', html: longBody('<img src="cid:x">') });
  await drawnUntil(() => frame() !== null, 'the frame of the first long body');
  expect(loadImagesButton()).toBeUndefined();
  await view.draw({ messageKey: 'a:INBOX:2', html: longBody('<img src="https://img.test/late.png">') });
  await drawnUntil(() => loadImagesButton() !== undefined, 'the banner of the long body with a remote image');
  await view.draw({ messageKey: 'a:INBOX:3', html: longBody('<b>none</b>') });
  await drawnUntil(() => frame()?.getAttribute('srcdoc').includes('<b>none</b>'), 'the frame of the last long body');
  expect(loadImagesButton()).toBeUndefined();
});

test.each([
  ['safe', ['a reason'], null],
  ['suspicious', [], null],
  ['suspicious', ['Urgent wording'], 'rgb(133, 100, 4)'],
  ['danger', ['Lookalike domain', 'Link mismatch'], 'rgb(132, 32, 41)'],
])('security %s with %j', async (level, reasons, colour) => {
  await mountPane({ messageKey: 'a:INBOX:1', securityLevel: level, securityReasons: reasons });
  const banner = view.container.querySelector('[role="alert"]');
  if (!colour) {
    expect(banner).toBeNull();
    return;
  }
  expect(banner.style.color).toBe(colour);
  expect([...banner.children].map((c) => c.textContent)).toEqual([
    '⚠️ Security Warning',
    ...reasons.map((r) => `• ${r}`),
    'Be cautious with links and attachments from unknown or suspicious senders.',
  ]);
});
