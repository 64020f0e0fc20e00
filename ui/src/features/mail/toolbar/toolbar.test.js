import { afterEach, describe, expect, it } from 'vitest';
import { createAppStore } from '../../../test/store.js';
import { installBridge } from '../../../bridge/index.js';
import { createMockBridge, heldAnswer } from '../../../bridge/mock.js';
import {
  allowsPermanentDelete,
  applyFlagAction,
  groupByMailbox,
  markAllRead,
  moveSelectedMessages,
  permanentlyDeleteSelected,
  requestPermanentDelete,
  selectedMessageRefs,
} from './index.js';

const header = (uid) => ({ uid, subject: `S${uid}`, from: 'F', date: 'D', seen: false, flagged: false, folder: 'INBOX' });

afterEach(() => installBridge(null));

function setup(handlers, state = {}) {
  const bridge = createMockBridge({
    imapFetchHeaders: () => ({ ok: true, message: 'Loaded 0 headers', mailbox: 'INBOX', headers: [] }),
    ...handlers,
  });
  installBridge(bridge);
  const store = createAppStore({ activeAccountId: 'a1', ...state });
  const commands = () => bridge.calls.map((c) => [c.name, c.args]);
  return { bridge, store, commands };
}

describe('the selection as (mailbox, UID) pairs', () => {
  it('keeps the order of the first tick and drops keys without a UID', () => {
    const selectedKeys = {
      'a1:Archive:5': true,
      'a1:INBOX:3': false,
      'a1::4': true,
      'a1:INBOX:0': true,
      'a1:Work:Old:9': true,
      'a1:INBOX:x': true,
      'a1:INBOX:7': true,
    };
    // Unticked and ticked again, the key keeps its first place.
    selectedKeys['a1:INBOX:3'] = true;
    expect(selectedMessageRefs(selectedKeys)).toEqual([
      { mailbox: 'Archive', uid: 5 },
      { mailbox: 'INBOX', uid: 3 },
      { mailbox: 'INBOX', uid: 4 },
      { mailbox: 'INBOX', uid: 7 },
    ]);
  });

  it('groups by trimmed source mailbox in the order of each first pair', () => {
    const refs = [
      { mailbox: 'INBOX', uid: 3 },
      { mailbox: ' Work ', uid: 8 },
      { mailbox: 'INBOX', uid: 1 },
      { mailbox: '  ', uid: 2 },
      { mailbox: 'Work', uid: 6 },
    ];
    expect(groupByMailbox(refs)).toEqual([
      { mailbox: 'INBOX', uids: [3, 1, 2] },
      { mailbox: 'Work', uids: [8, 6] },
    ]);
  });

  it.each([
    ['Deleted Items', true],
    ['SPAM', true],
    ['[Gmail]/Trash', true],
    ['Rubbish', true],
    ['Cabinet', true],
    ['Junk', false],
    ['Spam Reports', false],
    ['INBOX', false],
    ['', false],
  ])('the permanent-deletion button in %j: %s', (mailbox, shown) => {
    expect(allowsPermanentDelete(mailbox)).toBe(shown);
  });
});

describe('moveSelectedMessages', () => {
  const ok = (target) => ({ ok: true, message: 'Move completed', mailbox: 'INBOX', rows: [{ uid: 1, action: 'move', detail: `copied to ${target}` }] });

  it('moves one group per source mailbox under the overlay, clears the target cache, closes and removes only the pairs moved', async () => {
    const overlay = [];
    const { store, commands } = setup({
      imapMoveMessages: ({ targetMailbox }) => {
        overlay.push([store.get().workingOverlayVisible, store.get().workingText]);
        return ok(targetMailbox);
      },
      imapClearCache: () => ({ ok: true, message: 'Cleared 2 cached messages' }),
    }, {
      serverMailboxes: ['INBOX', 'Work', 'Old Archive'],
      selectedMailbox: 'INBOX',
      loadedHeaders: [header(5), header(4), header(3)],
      selectedKeys: { 'a1:INBOX:5': true, 'a1:Work:4': true, 'a1:INBOX:3': true },
      // The message open is UID 4 of INBOX, not the moved UID 4 of Work.
      openMessageKey: 'a1:INBOX:4',
      openMessage: { ok: true },
    });
    await moveSelectedMessages(store, 'archive');
    expect(commands()).toEqual([
      ['imapMoveMessages', { accountId: 'a1', mailbox: 'INBOX', uids: [5, 3], targetMailbox: 'Old Archive' }],
      ['imapMoveMessages', { accountId: 'a1', mailbox: 'Work', uids: [4], targetMailbox: 'Old Archive' }],
      ['imapClearCache', { accountId: 'a1', mailbox: 'Old Archive' }],
    ]);
    expect(overlay).toEqual([[true, 'Archiving...'], [true, 'Archiving...']]);
    const s = store.get();
    expect([s.workingOverlayVisible, s.workingText, s.statusText]).toEqual([false, 'Working...', 'Moved 3 message(s) to Old Archive']);
    expect([s.selectedKeys, s.loadedHeaders.map((h) => h.uid), s.openMessageKey]).toEqual([{}, [4], 'a1:INBOX:4']);
    expect(s.lastActionResult.message).toBe('Move completed');
  });

  it('closes the open message when it was moved', async () => {
    const { store } = setup({ imapMoveMessages: () => ok('Trash'), imapClearCache: () => ({ ok: true }) }, {
      loadedHeaders: [header(2)],
      selectedKeys: { 'a1:INBOX:2': true },
      openMessageKey: 'a1:INBOX:2',
      openMessage: { ok: true },
    });
    await moveSelectedMessages(store, 'trash');
    expect([store.get().openMessageKey, store.get().openMessage, store.get().loadedHeaders]).toEqual(['', null, []]);
  });

  it.each([
    ['an ok false answer', () => ({ ok: false, message: 'Move completed with errors', rows: [] }), 'Move completed with errors'],
    ['an answer without a message', () => ({ ok: false }), 'Move failed from INBOX'],
    ['no answer', () => null, 'Move failed from INBOX'],
    ['a rejection', () => Promise.reject('boom'), 'Move failed: boom'],
  ])('stops at the first failing group on %s and keeps list and selection', async (_what, first, status) => {
    const selectedKeys = { 'a1:INBOX:5': true, 'a1:Work:4': true };
    const { store, commands } = setup({ imapMoveMessages: first }, { loadedHeaders: [header(5)], selectedKeys });
    await moveSelectedMessages(store, 'spam');
    expect(commands().map(([name]) => name)).toEqual(['imapMoveMessages']);
    const s = store.get();
    expect([s.statusText, s.selectedKeys, s.loadedHeaders.length, s.workingOverlayVisible]).toEqual([status, selectedKeys, 1, false]);
  });

  it('shows the progress text while the groups move', async () => {
    const held = heldAnswer();
    const { store } = setup({ imapMoveMessages: () => held.promise, imapClearCache: () => ({ ok: true }) }, { selectedKeys: { 'a1:INBOX:5': true, 'a1:INBOX:6': true } });
    const move = moveSelectedMessages(store, 'spam');
    await Promise.resolve();
    expect([store.get().statusText, store.get().workingText]).toEqual(['Moving 2 message(s) to Spam...', 'Moving to Spam...']);
    held.resolve({ ok: true, message: 'Move completed', rows: [] });
    await move;
  });

  it.each([
    [{ activeAccountId: '' }, 'No active account selected.'],
    [{ selectedKeys: { 'a1:INBOX:5': false } }, 'Select one or more messages first.'],
  ])('refuses with %j', async (state, status) => {
    const { store, commands } = setup({}, state);
    await moveSelectedMessages(store, 'archive');
    requestPermanentDelete(store);
    expect([commands(), store.get().statusText, store.get().bulkDeleteConfirmOpen]).toEqual([[], status, false]);
  });
});

describe('permanentlyDeleteSelected', () => {
  it('deletes one at a time without the overlay, goes on after a failure and removes every selected row', async () => {
    const answers = [{ ok: true }, { ok: false, message: 'Failed to expunge: x' }, { ok: true }];
    const { store, commands } = setup({ imapDeleteMessage: () => answers.shift() }, {
      selectedMailbox: 'Trash',
      loadedHeaders: [header(3), header(2), header(1), header(9)],
      selectedKeys: { 'a1:Trash:3': true, 'a1:Trash:2': true, 'a1:Trash:1': true },
      bulkDeleteConfirmOpen: true,
    });
    const overlay = [];
    store.subscribe(() => overlay.push(store.get().workingOverlayVisible));
    await permanentlyDeleteSelected(store);
    expect(commands()).toEqual([3, 2, 1].map((uid) => ['imapDeleteMessage', { accountId: 'a1', mailbox: 'Trash', uid }]));
    const s = store.get();
    expect([s.statusText, s.bulkDeleteConfirmOpen, s.selectedKeys, s.loadedHeaders.map((h) => h.uid)]).toEqual([
      'Deleted 2 message(s), 1 failed',
      false,
      {},
      [9],
    ]);
    expect(overlay.includes(true)).toBe(false);
  });

  it('reports all deleted, a rejection counting as a failure', async () => {
    const { store } = setup({ imapDeleteMessage: () => ({ ok: true }) }, { selectedKeys: { 'a1:Trash:3': true } });
    const statuses = [];
    store.subscribe(() => statuses.push(store.get().statusText));
    await permanentlyDeleteSelected(store);
    expect(statuses[0]).toBe('Permanently deleting 1 message(s)...');
    expect(store.get().statusText).toBe('Permanently deleted 1 message(s)');
    const failing = setup({ imapDeleteMessage: () => Promise.reject('gone') }, { selectedKeys: { 'a1:Trash:3': true } });
    await permanentlyDeleteSelected(failing.store);
    expect(failing.store.get().statusText).toBe('Deleted 0 message(s), 1 failed');
  });

  it('the button asks first', () => {
    const { store } = setup({}, { selectedKeys: { 'a1:Trash:3': true } });
    requestPermanentDelete(store);
    expect(store.get().bulkDeleteConfirmOpen).toBe(true);
  });
});

describe('flags and mark all read', () => {
  it('sets flags on the ticked messages of the shown mailbox only, then reloads; the selection stays', async () => {
    const selectedKeys = { 'a1:Work:4': true, 'a1:INBOX:2': true, 'a1:INBOX:1': true };
    const { store, commands } = setup({ imapSetFlags: () => ({ ok: true, message: 'Flags updated', mailbox: 'INBOX', rows: [] }) }, { selectedKeys });
    const statuses = [];
    store.subscribe(() => statuses.push(store.get().statusText));
    await applyFlagAction(store, 'mark_unread');
    expect(commands().slice(0, 2)).toEqual([
      ['imapSetFlags', { accountId: 'a1', mailbox: 'INBOX', uids: [2, 1], action: 'mark_unread' }],
      ['imapFetchHeaders', { accountId: 'a1', mailbox: 'INBOX', limit: 20000 }],
    ]);
    expect(statuses.slice(0, 2)).toEqual(['Applying flags: mark_unread...', 'Flags updated']);
    expect([store.get().lastActionResult.message, store.get().selectedKeys]).toEqual(['Flags updated', selectedKeys]);
  });

  it.each([
    [{ activeAccountId: '' }, 'No account selected.'],
    [{ selectedKeys: { 'a1:Work:4': true } }, 'No messages selected.'],
  ])('flags refuse with %j', async (state, status) => {
    const { store, commands } = setup({}, state);
    await applyFlagAction(store, 'flag');
    expect([commands(), store.get().statusText]).toEqual([[], status]);
  });

  it('a rejected flag change shows it and reloads nothing', async () => {
    const { store, commands } = setup({ imapSetFlags: () => Promise.reject('boom') }, { selectedKeys: { 'a1:INBOX:1': true } });
    await applyFlagAction(store, 'flag');
    expect([commands().length, store.get().statusText]).toEqual([1, 'Flags failed(invoke): boom']);
  });

  it('marks a virtual folder read through the flags of its unread messages only', async () => {
    const headers = [
      { ...header(5), folder: 'Vendors' },
      { ...header(4), folder: ' Vendors ' },
      { ...header(3), folder: 'Vendors', seen: true },
      { ...header(2), folder: 'Receipts' },
      header(1),
    ];
    const { store, commands } = setup(
      { imapSetFlags: () => ({ ok: true, message: 'Flags updated', mailbox: 'INBOX', rows: [] }) },
      { selectedFolder: 'Vendors', loadedHeaders: headers, headersAccountId: 'a1' },
    );
    await markAllRead(store);
    expect(commands()[0]).toEqual(['imapSetFlags', { accountId: 'a1', mailbox: 'INBOX', uids: [5, 4], action: 'mark_read' }]);
    expect(commands()[1][0]).toBe('imapFetchHeaders');
    expect(commands().some(([name]) => name === 'imapMarkAllRead')).toBe(false);
    // "Unsorted" is the folder "INBOX": only the message nothing sorted.
    const unsorted = setup({}, { selectedFolder: 'INBOX', loadedHeaders: headers, headersAccountId: 'a1' });
    await markAllRead(unsorted.store);
    expect(unsorted.commands()[0][1].uids).toEqual([1]);
    const allRead = setup({}, { selectedFolder: 'Vendors', loadedHeaders: [headers[2]], headersAccountId: 'a1' });
    await markAllRead(allRead.store);
    expect([allRead.commands(), allRead.store.get().statusText]).toEqual([[], 'No unread messages in this folder.']);
  });

  it('marks the shown server mailbox read, then reloads', async () => {
    const { store, commands } = setup(
      { imapMarkAllRead: () => ({ ok: false, message: 'Mark all read failed: x' }) },
      { selectedMailbox: 'Work', selectedFolder: '' },
    );
    await markAllRead(store);
    expect(commands().slice(0, 2).map(([name, args]) => [name, args.mailbox])).toEqual([
      ['imapMarkAllRead', 'Work'],
      ['imapFetchHeaders', 'Work'],
    ]);
    const rejected = setup({ imapMarkAllRead: () => Promise.reject('boom') }, { selectedFolder: '' });
    await markAllRead(rejected.store);
    expect(rejected.store.get().statusText).toBe('Mark all read failed(invoke): boom');
  });
});
