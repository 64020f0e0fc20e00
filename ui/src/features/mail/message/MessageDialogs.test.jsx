// What the message dialogs are given, and when the two windows show.
import { afterEach, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../test/store.js';
import { StoreProvider } from '../../../store/store.js';
import * as dialogs from '../../../dialogs/index.js';
import { act, render } from '../../../test/render.js';
import { MessageDialogs } from './MessageDialogs.jsx';

const given = {};
for (const name of ['RawSourceWindow', 'ClassificationDebugWindow', 'MessageDeleteConfirm', 'BlockAndUnsubscribeConfirm', 'UnsubscribeResult']) {
  vi.spyOn(dialogs, name).mockImplementation((props) => {
    given[name] = props;
    return null;
  });
}

let view;
afterEach(async () => {
  await view?.unmount();
  for (const name of Object.keys(given)) delete given[name];
});

async function show(part, state) {
  const store = createAppStore(state);
  view = await render(
    <StoreProvider store={store}>
      <MessageDialogs part={part} theme={{ name: 'theme' }} />
    </StoreProvider>,
  );
  return store;
}

const withSource = (source) => ({ ok: true, uid: 1, subject: 'S', from: 'F', raw_source: source });

it('the raw source shows while its flag is set and an open message has a source, also after another opens', async () => {
  const store = await show('windows', { rawSourceOpen: true, openMessage: withSource('') });
  expect(given.RawSourceWindow).toBeUndefined();
  await act(async () => store.set({ openMessage: null }));
  expect(given.RawSourceWindow).toBeUndefined();
  await act(async () => store.set({ openMessage: withSource('From: a\r\n\r\nbody') }));
  expect(given.RawSourceWindow.rawSource).toBe('From: a\r\n\r\nbody');
  await act(async () => given.RawSourceWindow.onClose());
  expect(store.get().rawSourceOpen).toBe(false);
});

it('the report window shows its text while its flag is set', async () => {
  const store = await show('windows', { classificationReportOpen: true, classificationReportText: '=== EMAIL DEBUG INFO ===' });
  expect(given.ClassificationDebugWindow.debugInfo).toBe('=== EMAIL DEBUG INFO ===');
  await act(async () => given.ClassificationDebugWindow.onClose());
  expect(store.get().classificationReportOpen).toBe(false);
});

it.each([
  ['present', { subject: 'S', from: 'F' }, ['S', 'F'], ['S', 'F']],
  ['empty', { subject: '', from: '' }, ['(no subject)', '(unknown)'], ['', '']],
  ['missing', { subject: undefined, from: null }, ['(no subject)', '(unknown)'], ['', '']],
])('the confirmations get the open message texts when they are %s', async (_name, texts, trash, block) => {
  await show('confirmations', {
    openMessage: { ...withSource(''), ...texts },
    deleteConfirmOpen: true,
    unsubscribeResultOpen: true,
    unsubscribeResultText: 'done',
    unsubscribeResultUrl: 'https://x.test',
  });
  expect(given.MessageDeleteConfirm).toMatchObject({ isOpen: true, messageSubject: trash[0], messageFrom: trash[1], theme: { name: 'theme' } });
  expect(given.BlockAndUnsubscribeConfirm).toMatchObject({ isOpen: false, subject: block[0], from: block[1] });
  expect(given.UnsubscribeResult).toMatchObject({ isOpen: true, message: 'done', unsubscribeUrl: 'https://x.test' });
});
