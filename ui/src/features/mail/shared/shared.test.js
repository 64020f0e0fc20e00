import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../../test/store.js';
import { closeMessage, findMailboxByKeywords, moveTargetFor, runWithOverlay } from './index.js';

describe('move targets', () => {
  it.each([
    // The keyword order decides before the list order.
    [['Bin stuff', 'Deleted', 'Trash'], ['trash', 'deleted', 'bin', 'rubbish'], 'Trash'],
    [['INBOX', 'Cabinet'], ['trash', 'deleted', 'bin', 'rubbish'], 'Cabinet'],
    [['[Gmail]/All Mail', 'Archive'], ['archive', 'all mail'], 'Archive'],
    [['[Gmail]/All Mail', 'Old'], ['archive', 'all mail'], '[Gmail]/All Mail'],
    [['INBOX', 'Sent'], ['spam', 'junk', 'bulk'], ''],
    [[], ['spam'], ''],
  ])('findMailboxByKeywords(%j, %j) is %j', (names, keywords, expected) => {
    expect(findMailboxByKeywords(names, keywords)).toBe(expected);
  });

  it('takes the listed mailbox in its own letter case, else the default name', () => {
    const state = { serverMailboxes: ['INBOX', 'Junk E-Mail', 'Deleted Items', 'all mail', 'Old Archive'] };
    expect(['archive', 'spam', 'trash'].map((kind) => moveTargetFor(state, kind))).toEqual([
      'Old Archive',
      'Junk E-Mail',
      'Deleted Items',
    ]);
    expect(['archive', 'spam', 'trash'].map((kind) => moveTargetFor({ serverMailboxes: ['INBOX'] }, kind))).toEqual([
      'Archive',
      'Spam',
      'Trash',
    ]);
  });
});

describe('runWithOverlay', () => {
  it('shows the overlay while the operation runs and hides it after a failure too', async () => {
    const store = createAppStore();
    let during;
    await expect(
      runWithOverlay(store, 'Archiving...', async () => {
        during = [store.get().workingOverlayVisible, store.get().workingText];
        throw new Error('boom');
      }),
    ).rejects.toThrow('boom');
    expect(during).toEqual([true, 'Archiving...']);
    expect([store.get().workingOverlayVisible, store.get().workingText]).toEqual([false, 'Working...']);
    expect(await runWithOverlay(store, 'x', async () => 42)).toBe(42);
  });
});

it('closeMessage clears the shown message and leaves a pending load its key', () => {
  const store = createAppStore({ openMessageKey: 'a:INBOX:4', openMessage: { ok: true } });
  store.refs.openMessageKey = 'a:INBOX:4';
  closeMessage(store);
  expect([store.get().openMessageKey, store.get().openMessage, store.refs.openMessageKey]).toEqual(['', null, 'a:INBOX:4']);
});
