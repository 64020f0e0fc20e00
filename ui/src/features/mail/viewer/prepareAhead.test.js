// Preparing ahead against the mock bridge: which messages, the read that
// marks nothing, the kept preparation an opening then finds, and what stops
// or holds it back.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '../../../bridge/index.js';
import { createMockBridge, heldAnswer } from '../../../bridge/mock.js';
import { createAppStore } from '../../../test/store.js';
import { BLOCKED, forgetPreparations, keptParts, keptPreparation, keptRemoteContent, PROXY } from './prepare.js';
import { STREAMED_FROM } from './MessageBodyView.jsx';
import { AHEAD_LONGEST, aheadCandidates, prepareAndKeep, startPrepareAhead } from './prepareAhead.js';

const row = (uid, seen = false) => ({ uid, subject: `S${uid}`, from: 'F', date: 'D', seen, flagged: false, folder: 'INBOX' });
const shown = (headers, extra = {}) => ({
  activeView: 'email',
  deviceClass: 'desktop',
  activeAccountId: 'a1',
  headersAccountId: 'a1',
  selectedMailbox: 'INBOX',
  selectedFolder: 'INBOX',
  loadedHeaders: headers,
  ...extra,
});
const body = (uid) => `<p>Letter ${uid}</p><img src="https://img.test/${uid}.png">`;
const detail = ({ uid }) => ({ ok: true, message: 'Loaded message (cached)', mailbox: 'INBOX', uid, has_html: true, body_html: body(uid) });

// Time for a fault to show (a read or a kept body that should not come);
// no passing check waits on it.
const aWhile = () => new Promise((resolve) => setTimeout(resolve, 20));

let stop = () => {};
afterEach(() => {
  stop();
  forgetPreparations();
});

function setUp(state, handlers = {}) {
  const bridge = createMockBridge({ imapFetchMessage: detail, ...handlers });
  installBridge(bridge);
  const store = createAppStore(state);
  stop = startPrepareAhead(store, { quietMs: 0 });
  const reads = () => bridge.calls.filter((call) => call.name === 'imapFetchMessage').map((call) => call.args);
  return { bridge, store, reads };
}

describe('aheadCandidates', () => {
  // The list is newest first; 5 and 3 are unread.
  const list = [row(6, true), row(5), row(4, true), row(3), row(2, true)];
  it.each([
    ['none open: the first row and the newest unread', {}, [6, 5]],
    ['an open row: the next one and the newest unread', { openMessageKey: 'a1:INBOX:4' }, [3, 5]],
    ['the newest unread open: the next row, then the next unread', { openMessageKey: 'a1:INBOX:5' }, [4, 3]],
    ['the next row is the newest unread: once', { openMessageKey: 'a1:INBOX:6' }, [5]],
    ['the last row open: the newest unread', { openMessageKey: 'a1:INBOX:2' }, [5]],
    ['an open message of another mailbox: as none open', { openMessageKey: 'a1:Archive:4' }, [6, 5]],
    ['the list filtered by a search', { messageSearch: 'S4' }, [4]],
    ['another view', { activeView: 'settings' }, []],
    ['the narrow layout', { deviceClass: 'mobile' }, []],
    ['rows of another account', { headersAccountId: 'a2' }, []],
  ])('%s', (_what, extra, uids) => {
    const candidates = aheadCandidates(shown(list, extra));
    expect(candidates.map((c) => c.uid)).toEqual(uids);
    for (const c of candidates) expect(c).toEqual({ accountId: 'a1', mailbox: 'INBOX', uid: c.uid, key: `a1:INBOX:${c.uid}` });
  });
});

describe('startPrepareAhead', () => {
  it('reads the candidates one at a time without marking them seen and keeps their prepared bodies', async () => {
    const held = [heldAnswer(), heldAnswer()];
    const { store, reads } = setUp(shown([row(9, true), row(8), row(7)]), {
      imapFetchMessage: (args) => held[args.uid === 9 ? 0 : 1].promise.then(() => detail(args)),
    });
    await vi.waitFor(() => expect(reads()).toHaveLength(1));
    expect(reads()[0]).toEqual({ accountId: 'a1', mailbox: 'INBOX', uid: 9, withSource: false, markSeen: false });
    held[0].resolve();
    await vi.waitFor(() => expect(keptPreparation(body(9), BLOCKED)).not.toBeNull());
    await vi.waitFor(() => expect(reads().map((args) => args.uid)).toEqual([9, 8]));
    held[1].resolve();
    await vi.waitFor(() => expect(keptPreparation(body(8), BLOCKED)).not.toBeNull());
    // Prepared blocked, as an opening shows it: the remote image is not
    // asked for, and nothing is prepared for loaded images.
    expect(keptPreparation(body(9), BLOCKED)).not.toContain('img.test');
    expect(keptPreparation(body(9), PROXY)).toBeNull();
    // Nothing is marked read and nothing is read twice.
    expect(store.get().loadedHeaders.map((h) => h.seen)).toEqual([true, false, false]);
    await aWhile();
    expect(reads()).toHaveLength(2);
  });

  it("waits for the user's own opening, and an opening stops the message under way", async () => {
    const held = heldAnswer();
    // 3 is being opened (its answer marks it read).
    const { store, reads } = setUp(shown([row(3, true), row(2), row(1)], { openMessageKey: 'a1:INBOX:3', openMessage: null }), {
      imapFetchMessage: (args) => (args.uid === 2 ? held.promise.then(() => detail(args)) : detail(args)),
    });
    await aWhile();
    expect(reads()).toEqual([]);
    // The opening has come: the next row is read ahead.
    store.set({ openMessage: detail({ uid: 3 }) });
    await vi.waitFor(() => expect(reads().map((args) => args.uid)).toEqual([2]));
    // The user opens another message before the answer: what comes is dropped.
    store.set({ openMessageKey: 'a1:INBOX:1', openMessage: null });
    held.resolve();
    await aWhile();
    expect(keptPreparation(body(2), BLOCKED)).toBeNull();
    // Once that opening has come, the next row after it is none, and the
    // stopped one is the newest unread left.
    store.set({ openMessage: detail({ uid: 1 }) });
    await vi.waitFor(() => expect(keptPreparation(body(2), BLOCKED)).not.toBeNull());
    expect(reads().map((args) => args.uid)).toEqual([2, 2]);
  });

  it('stops with a change of account, and reads nothing after its stop', async () => {
    const held = heldAnswer();
    const { store, reads } = setUp(shown([row(4)]), { imapFetchMessage: (args) => held.promise.then(() => detail(args)) });
    await vi.waitFor(() => expect(reads()).toHaveLength(1));
    store.set({ activeAccountId: 'a2', loadedHeaders: [] });
    held.resolve();
    await aWhile();
    expect(keptPreparation(body(4), BLOCKED)).toBeNull();
    stop();
    store.set({ activeAccountId: 'a1', loadedHeaders: [row(4)] });
    await aWhile();
    expect(reads()).toHaveLength(1);
  });

  it.each([
    ['a body longer than its share of the budget', { has_html: true, body_html: `<p>${'x'.repeat(AHEAD_LONGEST)}</p>` }],
    ['a plain-text message', { has_html: false, body_html: '', body: 'plain' }],
    ['a failed read', { ok: false, message: 'IMAP connect failed: refused' }],
  ])('keeps nothing for %s, and goes on with the next', async (_what, answer) => {
    const { reads } = setUp(shown([row(2, true), row(1)]), {
      imapFetchMessage: (args) => (args.uid === 2 ? { ok: true, message: 'Loaded message', uid: 2, ...answer } : detail(args)),
    });
    await vi.waitFor(() => expect(keptPreparation(body(1), BLOCKED)).not.toBeNull());
    expect(reads().map((args) => args.uid)).toEqual([2, 1]);
    if (answer.body_html) expect(keptPreparation(answer.body_html, BLOCKED)).toBeNull();
  });
});

describe('prepareAndKeep', () => {
  it.each([
    ['refers to remote content', '<img src="https://img.test/a.png">', true],
    ['refers to none', '<img src="cid:logo">', false],
  ])('keeps a long body that %s with the parts an opening shows it in, and what its detection found', async (_what, tail, remote) => {
    const long = `<div>${'<p>paragraph of a long letter</p>'.repeat(Math.ceil(STREAMED_FROM / 30))}${tail}</div>`;
    expect(await prepareAndKeep(long)).toBe(true);
    const parts = keptParts(long, BLOCKED);
    expect(parts.length).toBeGreaterThan(1);
    expect(parts.map((part) => part.text).join('')).toBe(keptPreparation(long, BLOCKED));
    expect(keptRemoteContent(long)).toBe(remote);
  });

  it('keeps nothing once it is no longer wanted', async () => {
    expect(await prepareAndKeep('<p>short</p>', () => true)).toBe(false);
    expect(keptPreparation('<p>short</p>', BLOCKED)).toBeNull();
  });
});
