// Opening and moving one message against the mock bridge.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../test/store.js';
import { installBridge } from '../../../bridge/index.js';
import { createMockBridge, heldAnswer } from '../../../bridge/mock.js';
import * as shared from '../shared/index.js';
import { moveOneMessage, openMessageByUid, openMessageSource } from './index.js';

const detail = (uid, extra = {}) => ({
  ok: true,
  message: 'Loaded message',
  mailbox: 'INBOX',
  uid,
  subject: `Subject ${uid}`,
  from: 'Ann <ann@example.test>',
  body: 'text',
  attachments: [],
  ...extra,
});

const headers = () => [
  { uid: 7, subject: 'a', seen: false },
  { uid: 8, subject: 'b', seen: false },
];

function setUp(handlers, state = {}) {
  const bridge = createMockBridge(handlers);
  installBridge(bridge);
  const store = createAppStore({ activeAccountId: 'acc', loadedHeaders: headers(), ...state });
  return { bridge, store };
}

afterEach(() => vi.restoreAllMocks());

describe('openMessageByUid', () => {
  it('asks for the message, shows its time and marks its header read', async () => {
    const { bridge, store } = setUp({ imapFetchMessage: () => detail(7, { message: 'Loaded message (cached)' }) });
    const opening = openMessageByUid(store, 7);
    // The copy and the key are set before the answer.
    expect(store.refs.openMessageKey).toBe('acc:INBOX:7');
    expect(store.get()).toMatchObject({ openMessageKey: 'acc:INBOX:7', openMessage: null, statusText: 'Loading message 7...' });
    await opening;
    expect(bridge.calls.at(-1).args).toEqual({ accountId: 'acc', mailbox: 'INBOX', uid: 7, withSource: false });
    expect(store.get().statusText).toMatch(/^Loaded message \(cached\) \(\d+ms\)$/);
    expect(store.get().openMessage.subject).toBe('Subject 7');
    expect(store.get().loadedHeaders.map((h) => h.seen)).toEqual([true, false]);
  });

  it.each([
    ['given', ' Work ', 'INBOX', 'Work'],
    ['selected', undefined, ' Archive ', 'Archive'],
    ['blank given', '  ', 'Sent', 'Sent'],
    ['none', undefined, '', 'INBOX'],
  ])('takes the %s mailbox, trimmed', async (_name, given, selected, expected) => {
    const { bridge, store } = setUp({ imapFetchMessage: () => detail(3) }, { selectedMailbox: selected });
    await openMessageByUid(store, 3, given);
    expect(bridge.calls[0].args.mailbox).toBe(expected);
    expect(store.get().openMessageKey).toBe(`acc:${expected}:3`);
  });

  it('without an account asks nothing', async () => {
    const { bridge, store } = setUp({}, { activeAccountId: '' });
    await openMessageByUid(store, 3);
    expect(bridge.calls).toEqual([]);
    expect(store.get().statusText).toBe('No account selected.');
  });

  it('A held then B shows B; A answering or failing late changes nothing', async () => {
    for (const settleA of ['resolve', 'reject']) {
      const answers = { 7: heldAnswer(), 8: heldAnswer() };
      const { store } = setUp({ imapFetchMessage: ({ uid }) => answers[uid].promise });
      const a = openMessageByUid(store, 7);
      const b = openMessageByUid(store, 8);
      answers[8].resolve(detail(8));
      await b;
      const shown = store.get();
      if (settleA === 'resolve') answers[7].resolve(detail(7));
      else answers[7].reject('IMAP gone');
      await a;
      expect(store.get()).toBe(shown);
      expect(shown.openMessage.uid).toBe(8);
      expect(shown.loadedHeaders.map((h) => h.seen)).toEqual([false, true]);
    }
  });

  it('drops the answer after a folder change cleared the copy', async () => {
    const answer = heldAnswer();
    const { store } = setUp({ imapFetchMessage: () => answer.promise });
    const opening = openMessageByUid(store, 7);
    store.refs.openMessageKey = '';
    answer.resolve(detail(7));
    await opening;
    expect(store.get().openMessage).toBe(null);
  });

  it('an answer with ok false closes the message and shows its text with the time', async () => {
    const { store } = setUp({ imapFetchMessage: () => ({ ...detail(7), ok: false, message: 'IMAP login failed: no' }) });
    await openMessageByUid(store, 7);
    expect(store.get().statusText).toMatch(/^IMAP login failed: no \(\d+ms\)$/);
    expect(store.get()).toMatchObject({ openMessage: null, openMessageKey: '' });
    expect(store.refs.openMessageKey).toBe('');
    expect(store.get().loadedHeaders.map((h) => h.seen)).toEqual([false, false]);
  });

  it('a rejection of the latest request is shown and closes the message', async () => {
    const { store } = setUp({
      imapFetchMessage: () => {
        throw 'Command imapFetchMessage not found';
      },
    });
    await openMessageByUid(store, 7);
    expect(store.get()).toMatchObject({
      statusText: 'Load message failed(invoke): Command imapFetchMessage not found',
      openMessage: null,
      openMessageKey: '',
    });
  });

  it('marks no header read when the list shows another mailbox', async () => {
    const { store } = setUp({ imapFetchMessage: () => detail(7, { mailbox: 'Work' }) });
    await openMessageByUid(store, 7, 'Work');
    expect(store.get().loadedHeaders.map((h) => h.seen)).toEqual([false, false]);
  });
});

describe('openMessageSource', () => {
  const SOURCE = 'Message-ID: <m@x>\r\n\r\nHi';
  const read = { ok: true, message: 'Loaded raw source (cached)', raw_source: SOURCE };
  const gone = { ok: false, message: 'Cached message not found: Query returned no rows' };
  const rejected = () => {
    throw 'DB open failed: busy';
  };
  it.each([
    ['the record holds it', { raw_source: 'own' }, {}, 'own', []],
    ['read from the cache', {}, { imapReadRawSource: () => read }, SOURCE, ['imapReadRawSource']],
    [
      'the cache lost it: the whole record',
      {},
      { imapReadRawSource: () => gone, imapFetchMessage: () => detail(7, { raw_source: 'whole' }) },
      'whole',
      ['imapReadRawSource', 'imapFetchMessage'],
    ],
    ['both fail', {}, { imapReadRawSource: () => gone, imapFetchMessage: () => ({ ok: false }) }, '', ['imapReadRawSource', 'imapFetchMessage']],
    ['a rejection', {}, { imapReadRawSource: rejected }, '', ['imapReadRawSource']],
  ])('%s', async (_name, fields, handlers, source, calls) => {
    const { bridge, store } = setUp(handlers, { openMessageKey: 'acc:Work:7', openMessage: detail(7, { mailbox: 'Work', ...fields }) });
    expect(await openMessageSource(store)).toBe(source);
    expect(bridge.calls.map((c) => c.name)).toEqual(calls);
    // Asked for the open message, never marked read by asking again.
    for (const call of bridge.calls) expect(call.args).toEqual({ accountId: 'acc', mailbox: 'Work', uid: 7 });
    const kept = store.get().openMessage.raw_source;
    expect(kept).toBe(calls.length > 0 && source === '' ? undefined : source);
  });

  it('keeps the source only in the record it was read for', async () => {
    const answer = heldAnswer();
    const { store } = setUp({ imapReadRawSource: () => answer.promise }, { openMessage: detail(7) });
    const reading = openMessageSource(store);
    store.set({ openMessage: detail(8) });
    answer.resolve(read);
    expect(await reading).toBe(SOURCE);
    expect(store.get().openMessage).toEqual(detail(8));
  });
});

describe('moveOneMessage', () => {
  const moved = { ok: true, message: 'Move completed', mailbox: 'INBOX', rows: [] };

  function setUpMove(move, state = {}) {
    vi.spyOn(shared, 'moveTargetFor').mockImplementation((_state, kind) => ({ archive: 'Archive', spam: 'Junk', trash: 'Trash' })[kind]);
    return setUp(
      { imapMoveMessages: move, imapClearCache: () => ({ ok: true, message: 'Cleared 1 cached messages' }) },
      { openMessageKey: 'acc:INBOX:7', openMessage: detail(7), ...state },
    );
  }

  it('moves the UID of the given mailbox, clears the target cache, closes the message and drops the row', async () => {
    const { bridge, store } = setUpMove(() => moved);
    store.refs.openMessageKey = 'acc:INBOX:7';
    const answer = await moveOneMessage(store, 7, 'spam', 'INBOX');
    expect(answer).toBe(moved);
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([
      ['imapMoveMessages', { accountId: 'acc', mailbox: 'INBOX', uids: [7], targetMailbox: 'Junk' }],
      ['imapClearCache', { accountId: 'acc', mailbox: 'Junk' }],
    ]);
    expect(store.get()).toMatchObject({ statusText: 'Move completed', lastActionResult: moved, openMessage: null, openMessageKey: '' });
    expect(store.get().loadedHeaders.map((h) => h.uid)).toEqual([8]);
  });

  it('leaves the list alone when it now shows another mailbox with the same UID', async () => {
    const answer = heldAnswer();
    const { bridge, store } = setUpMove(() => answer.promise);
    const moving = moveOneMessage(store, 7, 'spam', 'INBOX');
    store.set({ selectedMailbox: 'Work' });
    answer.resolve(moved);
    await moving;
    expect(bridge.calls[0].args.mailbox).toBe('INBOX');
    expect(store.get().loadedHeaders.map((h) => h.uid)).toEqual([7, 8]);
  });

  it.each([
    ['ok false', () => ({ ok: false, message: 'Move completed with errors' }), 'Move completed with errors'],
    ['no message', () => ({ ok: false }), 'Move complete.'],
    [
      'a rejection',
      () => {
        throw 'SELECT failed';
      },
      'Move failed: SELECT failed',
    ],
  ])('after %s the message stays open and listed', async (_name, move, status) => {
    const { bridge, store } = setUpMove(move);
    await moveOneMessage(store, 7, 'archive', 'INBOX');
    expect(store.get().statusText).toBe(status);
    expect(store.get().openMessage.uid).toBe(7);
    expect(store.get().loadedHeaders).toHaveLength(2);
    expect(bridge.calls.map((c) => c.name)).toEqual(['imapMoveMessages']);
  });

  it('a failing cache clear after a good move still closes and drops the message', async () => {
    const { store } = setUpMove(() => moved);
    installBridge(
      createMockBridge({
        imapMoveMessages: () => moved,
        imapClearCache: () => {
          throw 'DB open failed: busy';
        },
      }),
    );
    await moveOneMessage(store, 7, 'trash', 'INBOX');
    expect(store.get().statusText).toBe('Move completed');
    expect(store.get().openMessage).toBe(null);
    expect(store.get().loadedHeaders.map((h) => h.uid)).toEqual([8]);
  });

  it('without an account does nothing', async () => {
    const { bridge, store } = setUpMove(() => moved, { activeAccountId: '' });
    expect(await moveOneMessage(store, 7, 'trash', 'INBOX')).toBe(undefined);
    expect(bridge.calls).toEqual([]);
  });
});
