// What the message view draws for each state of the open message.
import { afterEach, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../test/store.js';
import { StoreProvider } from '../../../store/store.js';
import { installBridge } from '../../../bridge/index.js';
import { createMockBridge } from '../../../bridge/mock.js';
import { initI18n } from '../../../i18n/index.js';
import { act, render } from '../../../test/render.js';
import { lightThemeDefaults } from '../../../theme/theme.js';
import * as viewer from '../viewer/index.js';
import { MessageView } from './MessageView.jsx';

initI18n();

const message = (extra = {}) => ({
  ok: true,
  message: 'Loaded message',
  mailbox: 'INBOX',
  uid: 7,
  subject: 'Quarterly report',
  from: 'Ann <ann@example.test>',
  to: 'me@example.test',
  cc: '',
  date: 'Tue, 1 Dec 2026 10:00:00 +0000',
  body: 'Hello\nthere',
  body_html: '',
  has_html: false,
  security_level: 'safe',
  security_reasons: [],
  attachments: [],
  ...extra,
});

let view;
afterEach(async () => {
  await view?.unmount();
  vi.restoreAllMocks();
});

async function show(state) {
  installBridge(createMockBridge({ prefill: () => null }));
  const store = createAppStore({ activeAccountId: 'acc', ...state });
  view = await render(
    <StoreProvider store={store}>
      <MessageView theme={lightThemeDefaults} />
    </StoreProvider>,
  );
  return { store, root: view.container };
}

it.each([
  ['nothing open', {}, 'Click to view messages here.'],
  ['a load under way', { openMessageKey: 'acc:INBOX:7' }, 'Message Loading...'],
])('%s shows one line', async (_name, state, text) => {
  const { root } = await show(state);
  expect(root.textContent).toBe(text);
});

it('a plain message: header lines, attachments as named buttons, the text body', async () => {
  const { root } = await show({
    openMessageKey: 'acc:INBOX:7',
    openMessage: message({
      subject: '',
      has_html: true,
      attachments: [
        { partIndex: '2', filename: 'a.pdf', sizeBytes: 1536 },
        { partIndex: '3', filename: '', sizeBytes: 400 },
      ],
    }),
  });
  const header = root.querySelector('[data-testid="message-header"]').textContent;
  for (const part of ['(no subject)', 'From: Ann <ann@example.test>', 'To: me@example.test', 'Cc:', 'Date:']) {
    expect(header).toContain(part);
  }
  const buttons = [...root.querySelectorAll('[data-testid="attachments"] button')].map((b) => b.textContent);
  expect(buttons).toEqual(['📎 a.pdf (2 KB)', '📎 (unnamed) (400 B)']);
  // has_html with an empty HTML body shows the text.
  expect(root.querySelector('[data-testid="plain-body"]').textContent).toBe('Hello\nthere');
  expect(root.querySelector('[data-testid="security-banner"]')).toBe(null);
  const named = [...root.querySelectorAll('button[aria-label]')].map((b) => b.getAttribute('aria-label'));
  expect(named).toEqual(['Add sender to Address Book', 'Add sender as Vendor', 'Close']);
});

it('a plain message with a verdict shows the warning with its reasons', async () => {
  const { root } = await show({
    openMessageKey: 'acc:INBOX:7',
    openMessage: message({ security_level: 'danger', security_reasons: ['Link text differs', 'Sender mismatch'] }),
  });
  const warning = root.querySelector('[data-testid="security-banner"]');
  expect(warning.textContent).toContain('⚠️ Security Warning• Link text differs• Sender mismatch');
  expect(warning.style.color).toBe('rgb(132, 32, 41)');
});

it('an HTML message goes to the body viewer with its key and verdict', async () => {
  const seen = vi.spyOn(viewer, 'MessageBodyView').mockImplementation(() => <div data-testid="viewer" />);
  const { root } = await show({
    openMessageKey: 'acc:INBOX:7',
    openMessage: message({ has_html: true, body_html: '<p>Hi</p>', security_level: 'suspicious', security_reasons: undefined }),
  });
  expect(root.querySelector('[data-testid="viewer"]')).not.toBe(null);
  expect(root.querySelector('[data-testid="plain-body"]')).toBe(null);
  expect(seen.mock.calls[0][0]).toEqual({ html: '<p>Hi</p>', messageKey: 'acc:INBOX:7', securityLevel: 'suspicious', securityReasons: [] });
});

it('the actions menu returns to "Actions" after a choice', async () => {
  const { root, store } = await show({ openMessageKey: 'acc:INBOX:7', openMessage: message() });
  const select = root.querySelector('select');
  expect(select.title).toBe('Email actions');
  expect([...select.options].map((o) => o.textContent)).toEqual([
    'Actions', 'Reply', 'Reply All', 'Forward', 'Archive', 'Spam', 'Block & Unsubscribe', 'Trash', 'Check Classification', 'View Source',
  ]);
  expect(select.options[0].disabled).toBe(true);
  await act(async () => {
    select.value = 'view_source';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  expect(store.get().rawSourceOpen).toBe(true);
  expect(select.value).toBe('');
});
