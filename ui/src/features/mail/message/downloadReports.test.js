// The status after an attachment download, once the host reports where it
// saved the file (a file of its own, so the page's one subscription to the
// reports is this file's mock bridge).
import { expect, it, vi } from 'vitest';
import { createAppStore } from '../../../test/store.js';
import { installBridge } from '../../../bridge/index.js';
import { createMockBridge } from '../../../bridge/mock.js';
import { DOWNLOAD_EVENT, downloadAttachment } from './actions.js';

it('names the file as saved and its folder, each report for the download it belongs to, and says when a save failed', async () => {
  URL.createObjectURL = vi.fn(() => 'blob:test/1');
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
  const bridge = createMockBridge({ imapDownloadAttachment: () => [1, 2, 3] });
  installBridge(bridge);
  const state = { activeAccountId: 'acc', selectedMailbox: 'INBOX', openMessageKey: 'acc:INBOX:7', openMessage: { ok: true, uid: 7, mailbox: 'INBOX' } };
  const first = createAppStore(state);
  const second = createAppStore(state);
  await downloadAttachment(first, '2', 'chart.png');
  await downloadAttachment(second, '3', 'notes.txt');
  expect(first.get().statusText).toBe('Downloaded chart.png');
  expect(bridge.listening(DOWNLOAD_EVENT)).toBe(1);

  // Reports come in the order the saves end, not the order they began.
  bridge.emit(DOWNLOAD_EVENT, { suggested: 'notes.txt', name: 'notes.txt', folder: '/home/u/Downloads', ok: false });
  expect(second.get().statusText).toBe('Attachment download failed: notes.txt could not be saved');
  expect(first.get().statusText).toBe('Downloaded chart.png');
  bridge.emit(DOWNLOAD_EVENT, { suggested: 'chart.png', name: 'chart (1).png', folder: '/home/u/Downloads', ok: true });
  expect(first.get().statusText).toBe('Downloaded chart (1).png to /home/u/Downloads');
  // A report nobody waits for changes nothing.
  bridge.emit(DOWNLOAD_EVENT, { suggested: 'other.bin', name: 'other.bin', folder: '/tmp', ok: true });
  expect(first.get().statusText).toBe('Downloaded chart (1).png to /home/u/Downloads');
  expect(bridge.listening(DOWNLOAD_EVENT)).toBe(1);
});
