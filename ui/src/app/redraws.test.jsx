// Components subscribe to what they draw: a new status redraws the status
// line and nothing around it.
import { afterEach, expect, it, vi } from 'vitest';
import { initI18n } from '../i18n/index.js';
import { mountPage } from '../test/page.jsx';
import { act } from '../test/render.js';

const renders = vi.hoisted(() => ({}));

// Counts every drawing of a component, whether its parent or its own
// subscription asked for it.
vi.mock(import('../frame/TitleBar.jsx'), async (original) => ({ ...(await original()), ...countAll(await original(), ['TitleBar']) }));
vi.mock(import('../frame/HeaderBar.jsx'), async (original) => ({ ...(await original()), ...countAll(await original(), ['HeaderBar']) }));
vi.mock(import('../frame/MailPanes.jsx'), async (original) => ({
  ...(await original()),
  ...countAll(await original(), ['FolderPane', 'ListPane', 'MessagePane']),
}));
vi.mock(import('../features/mail/StatusLine.jsx'), async (original) => ({ ...(await original()), ...countAll(await original(), ['StatusLine']) }));

function countAll(module, names) {
  return Object.fromEntries(
    names.map((name) => {
      const component = module[name];
      const draw = component.type ?? component;
      return [
        name,
        (props) => {
          renders[name] = (renders[name] ?? 0) + 1;
          return draw(props);
        },
      ];
    }),
  );
}

initI18n();

let page;
afterEach(() => page?.view.unmount());

it('a status change redraws no title bar, header or pane, only the status line', async () => {
  page = await mountPage();
  for (const name of Object.keys(renders)) renders[name] = 0;
  await act(async () => page.store.set({ statusText: 'Selected account: Work' }));
  await act(async () => page.store.set({ statusText: 'Help (not implemented yet)' }));
  const { StatusLine, ...others } = renders;
  expect(others).toEqual({ TitleBar: 0, HeaderBar: 0, FolderPane: 0, ListPane: 0, MessagePane: 0 });
  // Strict mode draws each component twice.
  expect(StatusLine).toBe(4);
  expect(page.view.container.querySelector('[role="status"]').textContent).toBe('Status: Help (not implemented yet)');
});
