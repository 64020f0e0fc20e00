import { afterEach, describe, expect, it } from 'vitest';
import { createAppStore } from '../../../test/store.js';
import { installBridge } from '../../../bridge/index.js';
import { createMockBridge, heldAnswer } from '../../../bridge/mock.js';
import { makeMessageKey, uidFromMessageKey } from '../messageKey.js';
import {
  loadMailboxes,
  refreshHeaders,
  rerunSorting,
  selectAllVisibleSelected,
  selectUnreadByFolder,
  selectVisibleHeaders,
  toggleSelectAll,
} from './index.js';

const header = (uid, fields = {}) => ({ uid, subject: `S${uid}`, from: `F${uid}`, date: `D${uid}`, seen: false, flagged: false, folder: 'INBOX', ...fields });
const answer = (headers, message = `Loaded ${headers.length} headers`) => ({ ok: true, message, mailbox: 'INBOX', headers });

afterEach(() => installBridge(null));

describe('message keys', () => {
  it.each([
    ['', 'INBOX', 5, 'noacct:INBOX:5', 5],
    ['a1', '  ', 7, 'a1:INBOX:7', 7],
    ['a1', ' Archive ', 9, 'a1:Archive:9', 9],
    // A mailbox holding ":" gives a key from which no UID is read back.
    ['a1', 'Work:Old', 3, 'a1:Work:Old:3', null],
  ])('makeMessageKey(%j, %j, %i)', (account, mailbox, uid, key, back) => {
    expect(makeMessageKey(account, mailbox, uid)).toBe(key);
    expect(uidFromMessageKey(key)).toBe(back);
  });
});

describe('the shown list and its counts', () => {
  const headers = [
    header(6, { folder: 'Receipts', date: 'Mon, 1 Jan 2024 10:00:00 +0000' }),
    header(5, { folder: '  ' }),
    header(4, { folder: undefined, seen: true }),
    header(3, { folder: 'receipts' }),
    header(2, { folder: 'Receipts', seen: true }),
    header(1, { folder: ' INBOX ' }),
  ];
  const state = (fields) => ({ ...createAppStore().get(), activeAccountId: 'a1', headersAccountId: 'a1', loadedHeaders: headers, ...fields });
  const uids = (fields) => selectVisibleHeaders(state(fields)).map((h) => h.uid);

  it.each([
    ['the INBOX filter takes blank and missing folders', { selectedFolder: 'INBOX' }, [5, 4, 1]],
    ['a folder is matched exactly', { selectedFolder: 'Receipts' }, [6, 2]],
    ['an empty filter lists every header', { selectedFolder: '' }, [6, 5, 4, 3, 2, 1]],
    ['the search reads the raw date text', { selectedFolder: '', messageSearch: ' JAN 2024 ' }, [6]],
    ['and the sender and subject', { selectedFolder: '', messageSearch: 's3' }, [3]],
    ['a search that matches nothing', { selectedFolder: '', messageSearch: 'zzz' }, []],
    ['headers of another account', { selectedFolder: '', activeAccountId: 'a2' }, []],
    ['headers not yet assigned to an account', { selectedFolder: '', headersAccountId: '' }, [6, 5, 4, 3, 2, 1]],
  ])('%s', (_what, fields, expected) => {
    expect(uids(fields)).toEqual(expected);
  });

  it('counts unread messages per folder over every loaded header', () => {
    const counts = selectUnreadByFolder(state({ selectedFolder: 'Receipts', messageSearch: 'x' }));
    expect(Object.fromEntries(counts)).toEqual({ Receipts: 1, INBOX: 2, receipts: 1 });
  });

  it('select-all ticks exactly the shown rows and clears when they all are ticked', () => {
    const store = createAppStore(state({ selectedFolder: 'Receipts', selectedKeys: { 'a1:INBOX:5': true } }));
    expect(selectAllVisibleSelected(store.get())).toBe(false);
    toggleSelectAll(store);
    expect(store.get().selectedKeys).toEqual({ 'a1:INBOX:6': true, 'a1:INBOX:2': true });
    expect(selectAllVisibleSelected(store.get())).toBe(true);
    toggleSelectAll(store);
    expect(store.get().selectedKeys).toEqual({});
    store.set({ messageSearch: 'zzz' });
    expect(selectAllVisibleSelected(store.get())).toBe(false);
  });
});

function pipeline(handlers, state = {}) {
  const bridge = createMockBridge(handlers);
  installBridge(bridge);
  const store = createAppStore({ activeAccountId: 'a1', ...state });
  return { bridge, store, names: () => bridge.calls.map((c) => c.name) };
}

const settleAll = () => new Promise((resolve) => setTimeout(resolve, 0));
const zero = { ok: true, message: 'Reclassified 0 inbox messages' };
const zeroStale = { ok: true, message: 'Reclassified 0 stale messages' };

describe('refreshHeaders', () => {
  it('runs the pipeline with its arguments: fetch, both re-classifications, prefetch of the answer UIDs, the cached reload', async () => {
    const { bridge, store } = pipeline({
      imapFetchHeaders: () => answer([header(9), header(4)]),
      reclassifyInboxCachedMessages: () => zero,
      reclassifyStaleCachedMessages: () => zeroStale,
      imapPrefetchRawSources: () => ({ ok: true, message: 'x', fetched_count: 2, classified_count: 2 }),
      imapLoadCachedHeaders: () => answer([header(9, { folder: 'Vendors' }), header(4)], 'Loaded 2 cached headers'),
    });
    const done = refreshHeaders(store);
    expect(store.get().statusText).toBe('Fetching headers from INBOX...');
    await done;
    expect(store.get().statusText).toBe('Loaded 2 headers');
    expect(store.refs.headerFetchInFlight).toBe(false);
    await settleAll();
    const target = { accountId: 'a1', mailbox: 'INBOX' };
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([
      ['imapFetchHeaders', { ...target, limit: 20000 }],
      ['reclassifyInboxCachedMessages', target],
      ['reclassifyStaleCachedMessages', target],
      ['imapPrefetchRawSources', { ...target, uids: [9, 4] }],
      ['imapLoadCachedHeaders', { ...target, limit: 20000 }],
    ]);
    expect(store.get().loadedHeaders.map((h) => h.folder)).toEqual(['Vendors', 'INBOX']);
    expect(store.get().headersAccountId).toBe('a1');
    // The cached reload does not touch the status.
    expect(store.get().statusText).toBe('Loaded 2 headers');
  });

  it('without an account says so and sends nothing', async () => {
    const { store, names } = pipeline({}, { activeAccountId: '' });
    await refreshHeaders(store);
    expect([names(), store.get().statusText]).toEqual([[], 'No account selected.']);
  });

  it('drops a call during a main phase, and clears the flag once the answer is handled', async () => {
    const held = heldAnswer();
    const { store, names } = pipeline({ imapFetchHeaders: () => held.promise });
    const first = refreshHeaders(store);
    await refreshHeaders(store);
    expect(names()).toEqual(['imapFetchHeaders']);
    held.resolve(answer([]));
    await first;
    // An empty answer starts no prefetch.
    await settleAll();
    expect(names()).toEqual(['imapFetchHeaders', 'reclassifyInboxCachedMessages', 'reclassifyStaleCachedMessages']);
    expect(store.refs.headerFetchInFlight).toBe(false);
  });

  it.each([
    ['ok false', () => ({ ok: false, message: 'DB open failed: x' }), 'DB open failed: x'],
    ['a rejection', () => Promise.reject('Command imapFetchHeaders not found'), 'Error fetching headers: Command imapFetchHeaders not found'],
  ])('an answer with %s keeps the list and shows why', async (_what, fetch, status) => {
    const { store, names } = pipeline({ imapFetchHeaders: fetch }, { loadedHeaders: [header(1)], headersAccountId: 'a1' });
    await refreshHeaders(store);
    expect([store.get().statusText, store.get().loadedHeaders.length, store.refs.headerFetchInFlight]).toEqual([status, 1, false]);
    expect(names()).toEqual(['imapFetchHeaders']);
  });

  it('drops an answer for an account no longer shown and runs once more for the one shown now', async () => {
    const first = heldAnswer();
    const fetches = [first.promise, answer([header(2)])];
    const { store, bridge } = pipeline({ imapFetchHeaders: () => fetches.shift(), reclassifyInboxCachedMessages: () => zero, reclassifyStaleCachedMessages: () => zeroStale });
    const run = refreshHeaders(store);
    store.set({ activeAccountId: 'a2' });
    first.resolve(answer([header(1)]));
    await run;
    await settleAll();
    const fetched = bridge.calls.filter((c) => c.name === 'imapFetchHeaders').map((c) => c.args.accountId);
    expect(fetched).toEqual(['a1', 'a2']);
    expect(store.get().loadedHeaders.map((h) => h.uid)).toEqual([2]);
    expect(store.get().headersAccountId).toBe('a2');
  });

  it('drops an answer for a mailbox no longer shown; the status keeps the fetching text until the next run', async () => {
    const held = heldAnswer();
    const { store } = pipeline({ imapFetchHeaders: () => held.promise }, { activeView: 'settings' });
    const run = refreshHeaders(store);
    store.set({ selectedMailbox: 'Archive' });
    held.resolve(answer([header(1)]));
    await run;
    // Out of the mail view no further run starts.
    expect([store.get().loadedHeaders, store.get().statusText]).toEqual([[], 'Fetching headers from INBOX...']);
  });

  it.each([
    ['a count above zero runs once more', { ok: true, message: 'Reclassified 3 inbox messages' }, zeroStale, 2],
    ['the stale pass likewise', zero, { ok: true, message: 'Reclassified 12 stale messages' }, 2],
    ['both zero texts run none', zero, zeroStale, 1],
    ['an error answer runs none', { ok: false, message: 'Query failed: disk I/O error' }, zeroStale, 1],
    ['a rejection runs none', 'reject', zeroStale, 1],
  ])('re-classification: %s', async (_what, inbox, stale, fetches) => {
    // The first pass answers as given, every later one with its zero text.
    const inboxAnswers = [inbox === 'reject' ? () => Promise.reject('boom') : () => inbox];
    const staleAnswers = [stale];
    const { bridge, store } = pipeline({
      imapFetchHeaders: () => answer([]),
      reclassifyInboxCachedMessages: () => (inboxAnswers.shift() ?? (() => zero))(),
      reclassifyStaleCachedMessages: () => staleAnswers.shift() ?? zeroStale,
    });
    await refreshHeaders(store);
    await settleAll();
    await settleAll();
    expect(bridge.calls.filter((c) => c.name === 'imapFetchHeaders')).toHaveLength(fetches);
  });

  it('a re-classification answer for a mailbox no longer shown runs nothing', async () => {
    const reclassified = heldAnswer();
    const { bridge, store } = pipeline({
      imapFetchHeaders: () => answer([]),
      reclassifyInboxCachedMessages: () => reclassified.promise,
      reclassifyStaleCachedMessages: () => zeroStale,
    });
    await refreshHeaders(store);
    store.set({ selectedMailbox: 'Archive' });
    reclassified.resolve({ ok: true, message: 'Reclassified 3 inbox messages' });
    await settleAll();
    expect(bridge.calls.filter((c) => c.name === 'imapFetchHeaders')).toHaveLength(1);
  });

  it.each([
    ['the mailbox changed before the prefetch answered: no cached reload', 'prefetch', ['imapPrefetchRawSources']],
    ['the mailbox changed before the cached reload answered: the list stays', 'cached', ['imapPrefetchRawSources', 'imapLoadCachedHeaders']],
  ])('prefetch follow-up: %s', async (_what, when, calls) => {
    const prefetch = heldAnswer();
    const cached = heldAnswer();
    const { bridge, store } = pipeline({
      imapFetchHeaders: () => answer([header(1)]),
      reclassifyInboxCachedMessages: () => zero,
      reclassifyStaleCachedMessages: () => zeroStale,
      imapPrefetchRawSources: () => prefetch.promise,
      imapLoadCachedHeaders: () => cached.promise,
    });
    await refreshHeaders(store);
    if (when === 'prefetch') store.set({ selectedMailbox: 'Archive', loadedHeaders: [] });
    prefetch.resolve({ ok: false, message: 'UID FETCH raw_source failed: x' });
    await settleAll();
    if (when === 'cached') store.set({ selectedMailbox: 'Archive', loadedHeaders: [] });
    cached.resolve(answer([header(1), header(2)]));
    await settleAll();
    expect(bridge.calls.map((c) => c.name).filter((n) => n.startsWith('imapP') || n.startsWith('imapL'))).toEqual(calls);
    expect(store.get().loadedHeaders).toEqual([]);
  });

  it('a failed cached reload leaves the list of the fetch', async () => {
    const { store } = pipeline({
      imapFetchHeaders: () => answer([header(1)]),
      imapPrefetchRawSources: () => ({ ok: true }),
      imapLoadCachedHeaders: () => ({ ok: false, message: 'DB open failed: x', headers: [] }),
    });
    await refreshHeaders(store);
    await settleAll();
    expect(store.get().loadedHeaders.map((h) => h.uid)).toEqual([1]);
  });
});

describe('loadMailboxes', () => {
  it.each([
    ['a list without the selected mailbox selects its first entry', ['Archive', 'Trash'], 'INBOX', 'Archive'],
    ['a list holding it keeps it', ['Archive', 'INBOX'], 'INBOX', 'INBOX'],
    ['an empty list changes nothing', [], 'Work', 'Work'],
  ])('%s', async (_what, mailboxes, selected, after) => {
    const { store, bridge } = pipeline({ imapListMailboxes: () => ({ ok: true, message: `Found ${mailboxes.length} mailboxes`, mailboxes }) }, { selectedMailbox: selected });
    const load = loadMailboxes(store);
    expect(store.get().statusText).toBe('Loading mailboxes...');
    await load;
    expect(bridge.calls[0].args).toEqual({ accountId: 'a1' });
    expect([store.get().serverMailboxes, store.get().selectedMailbox, store.get().statusText]).toEqual([mailboxes, after, `Found ${mailboxes.length} mailboxes`]);
  });

  it.each([
    ['ok false', () => ({ ok: false, message: 'IMAP login failed: no' }), 'IMAP login failed: no'],
    ['a rejection', () => Promise.reject('boom'), 'Load mailboxes failed(invoke): boom'],
  ])('%s leaves the list empty', async (_what, list, status) => {
    const { store } = pipeline({ imapListMailboxes: list });
    await loadMailboxes(store);
    expect([store.get().serverMailboxes, store.get().statusText]).toEqual([[], status]);
  });

  it('drops the answer when the account changed meanwhile', async () => {
    const held = heldAnswer();
    const { store } = pipeline({ imapListMailboxes: () => held.promise });
    const load = loadMailboxes(store);
    store.set({ activeAccountId: 'a2', statusText: 'Selected account: Work' });
    held.resolve({ ok: true, message: 'Found 1 mailboxes', mailboxes: ['Old'] });
    await load;
    expect([store.get().serverMailboxes, store.get().selectedMailbox, store.get().statusText]).toEqual([[], 'INBOX', 'Selected account: Work']);
  });
});

describe('re-run sorting', () => {
  it('clears the shown mailbox cache, then fetches', async () => {
    const { store, names, bridge } = pipeline({ imapClearCache: () => ({ ok: true, message: 'Cleared 3 cached messages' }), imapFetchHeaders: () => answer([]) }, { selectedMailbox: 'Archive' });
    const statuses = [];
    store.subscribe(() => statuses.push(store.get().statusText));
    await rerunSorting(store);
    expect(names().slice(0, 2)).toEqual(['imapClearCache', 'imapFetchHeaders']);
    expect(bridge.calls[0].args).toEqual({ accountId: 'a1', mailbox: 'Archive' });
    expect([...new Set(statuses)]).toEqual([
      'Clearing cache and refreshing...',
      'Cache cleared, fetching fresh data...',
      'Fetching headers from Archive...',
      'Loaded 0 headers',
    ]);
  });

  it.each([
    ['without an account', { activeAccountId: '' }, () => ({}), 'No account selected.'],
    ['rejected', {}, () => Promise.reject('boom'), 'Clear cache failed: boom'],
    [
      'the server out of reach, the cache kept',
      { loadedHeaders: [header(2), header(1)] },
      () => ({ ok: false, message: 'The server could not be reached, so the cached messages were kept: IMAP connect failed: refused' }),
      'The server could not be reached, so the cached messages were kept: IMAP connect failed: refused',
    ],
  ])('%s', async (_what, state, clear, status) => {
    const { store, names } = pipeline({ imapClearCache: clear }, state);
    const shown = store.get().loadedHeaders;
    await rerunSorting(store);
    expect(store.get().statusText).toBe(status);
    expect(names().includes('imapFetchHeaders')).toBe(false);
    expect(store.get().loadedHeaders).toBe(shown);
  });
});
