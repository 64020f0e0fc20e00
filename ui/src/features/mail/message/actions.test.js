// The message actions against the mock bridge.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../test/store.js';
import { installBridge } from '../../../bridge/index.js';
import { createMockBridge, heldAnswer } from '../../../bridge/mock.js';
import * as shared from '../shared/index.js';
import i18n, { initI18n } from '../../../i18n/index.js';
import {
  BLOB_RELEASE_DELAY_MS,
  DOWNLOAD_NOTICE_DELAY_MS,
  blockAndUnsubscribe,
  cancelTrash,
  cancelUnsubscribe,
  checkClassification,
  confirmTrash,
  downloadAttachment,
  openUnsubscribeLink,
  requestTrash,
  runMessageAction,
} from './actions.js';

const open = (uid = 7, mailbox = 'INBOX') => ({
  activeAccountId: 'acc',
  selectedMailbox: mailbox,
  openMessageKey: `acc:${mailbox}:${uid}`,
  openMessage: { ok: true, message: 'Loaded message', mailbox, uid, subject: 'Hello', from: 'Ann <ann@mail.example.test>' },
  loadedHeaders: [{ uid }, { uid: uid + 1 }],
});

const moved = { ok: true, message: 'Move completed', rows: [] };
const unsubscribed =
  '✅ Blocked domain: example.test\n\n📧 UNSUBSCRIBE LINK FOUND:\nhttps://example.test/leave).\n\nOpen the link above to unsubscribe.\n\n💡 You can now move this email to spam.';

function setUp(handlers = {}, state = open()) {
  vi.spyOn(shared, 'moveTargetFor').mockImplementation((_s, kind) => ({ archive: 'Archive', spam: 'Spam', trash: 'Trash' })[kind]);
  const bridge = createMockBridge({
    imapMoveMessages: () => moved,
    imapClearCache: () => ({ ok: true, message: 'Cleared 1 cached messages' }),
    sortingRulesList: () => ({ ok: true, message: 'Loaded 4 sorting rules', rules: [{ id: 'r' }] }),
    ...handlers,
  });
  installBridge(bridge);
  const store = createAppStore(state);
  store.refs.openMessageKey = state.openMessageKey ?? '';
  return { bridge, store, names: () => bridge.calls.map((call) => call.name) };
}

afterEach(() => vi.restoreAllMocks());

describe('actions menu', () => {
  it.each(['reply', 'reply_all', 'forward'])('%s fills the compose window', (mode) => {
    const { store } = setUp();
    const prefill = vi.spyOn(store.actions, 'prefillFromMessage').mockImplementation(() => {});
    runMessageAction(store, mode);
    expect(prefill).toHaveBeenCalledWith(store, mode);
  });

  it.each([
    ['archive', 'Archiving message...', 'Archive'],
    ['spam', 'Moving message to Spam...', 'Spam'],
  ])('%s shows its progress and moves the open message of its own mailbox', async (value, progress, target) => {
    const { bridge, store } = setUp({}, { ...open(7, 'Lists'), selectedMailbox: 'INBOX' });
    const moving = runMessageAction(store, value);
    expect(store.get().statusText).toBe(progress);
    await moving;
    expect(bridge.calls[0].args).toEqual({ accountId: 'acc', mailbox: 'Lists', uids: [7], targetMailbox: target });
  });

  it.each([
    ['archive', 'No message open to archive.'],
    ['spam', 'No message open to mark as spam.'],
    ['spam_unsubscribe', 'No message open to process.'],
  ])('%s without a UID in the open key: %s', async (value, text) => {
    const { bridge, store } = setUp({}, { ...open(), openMessageKey: 'broken' });
    await runMessageAction(store, value);
    expect(store.get().statusText).toBe(text);
    expect(store.get().unsubscribeConfirmOpen).toBe(false);
    expect(bridge.calls).toEqual([]);
  });

  it('view source sets the flag, which outlives the message', () => {
    const { store } = setUp();
    runMessageAction(store, 'view_source');
    shared.closeMessage(store);
    expect(store.get().rawSourceOpen).toBe(true);
  });
});

describe('Trash', () => {
  it.each([
    ['No message', { openMessage: null }],
    ['No UID', { openMessageKey: 'x', openMessage: { ...open().openMessage, uid: undefined } }],
    ['No account', { activeAccountId: '' }],
  ])('refuses with "Cannot delete: %s"', (reason, patch) => {
    const { store } = setUp({}, { ...open(), ...patch });
    requestTrash(store);
    expect(store.get()).toMatchObject({ statusText: `Cannot delete: ${reason}`, deleteConfirmOpen: false });
  });

  it('takes the message UID when the key has none', () => {
    const { store } = setUp({}, { ...open(9), openMessageKey: 'x' });
    requestTrash(store);
    expect(store.get()).toMatchObject({ pendingDeleteUid: 9, deleteConfirmOpen: true });
  });

  it('moves only after the confirmation, to the trash target of the mailbox asked for', async () => {
    const { bridge, store } = setUp({}, open(7, 'Lists'));
    runMessageAction(store, 'trash');
    expect(store.get()).toMatchObject({ deleteConfirmOpen: true, pendingDeleteUid: 7 });
    expect(bridge.calls).toEqual([]);
    store.set({ selectedMailbox: 'INBOX' });
    const deleting = confirmTrash(store);
    expect(store.get()).toMatchObject({ deleteConfirmOpen: false, statusText: 'Deleting email...' });
    await deleting;
    expect(bridge.calls[0].args).toEqual({ accountId: 'acc', mailbox: 'Lists', uids: [7], targetMailbox: 'Trash' });
    expect(store.get()).toMatchObject({ pendingDeleteUid: null, statusText: 'Move completed', openMessage: null });
  });

  it('a failure of the move shows "Delete failed"', async () => {
    const { store } = setUp();
    requestTrash(store);
    shared.moveTargetFor.mockImplementation(() => {
      throw new Error('no target');
    });
    await confirmTrash(store);
    expect(store.get()).toMatchObject({ statusText: 'Delete failed: Error: no target', pendingDeleteUid: null });
  });

  it('cancel closes and forgets the UID', () => {
    const { bridge, store } = setUp();
    requestTrash(store);
    cancelTrash(store);
    expect(store.get()).toMatchObject({ deleteConfirmOpen: false, pendingDeleteUid: null });
    expect(bridge.calls).toEqual([]);
  });
});

describe('Check Classification', () => {
  it('opens the report and keeps the analysing text as the status', async () => {
    const { bridge, store } = setUp({ debugClassifyEmail: () => ({ ok: true, message: '=== EMAIL DEBUG INFO ===\nUID: 7' }) }, open(7, 'Lists'));
    await runMessageAction(store, 'check_classification');
    expect(bridge.calls[0].args).toEqual({ accountId: 'acc', mailbox: 'Lists', uid: 7 });
    expect(store.get()).toMatchObject({
      statusText: 'Analyzing classification...',
      classificationReportOpen: true,
      classificationReportText: '=== EMAIL DEBUG INFO ===\nUID: 7',
    });
  });

  it.each([
    ['ok false', () => ({ ok: false, message: 'Email not found in cache: gone' }), 'Email not found in cache: gone'],
    [
      'a rejection',
      () => {
        throw 'boom';
      },
      'Classification check failed: boom',
    ],
  ])('%s shows its text, no window', async (_name, handler, text) => {
    const { store } = setUp({ debugClassifyEmail: handler });
    await checkClassification(store);
    expect(store.get()).toMatchObject({ statusText: text, classificationReportOpen: false });
  });
});

describe('Block & Unsubscribe', () => {
  it('waits for the rules, shows the result with the link, then moves the message to Spam', async () => {
    const rules = heldAnswer();
    const seen = [];
    const { bridge, store, names } = setUp(
      {
        spamAndUnsubscribe: () => ({ ok: true, message: unsubscribed }),
        sortingRulesList: () => rules.promise,
        imapMoveMessages: () => {
          seen.push(store.get().unsubscribeResultOpen);
          return moved;
        },
      },
      open(7, 'Lists'),
    );
    runMessageAction(store, 'spam_unsubscribe');
    expect(store.get()).toMatchObject({ unsubscribeUid: 7, unsubscribeConfirmOpen: true });
    // A mailbox switch during the analysis does not change what is moved.
    store.set({ selectedMailbox: 'INBOX' });
    const flow = blockAndUnsubscribe(store);
    expect(store.get()).toMatchObject({ unsubscribeConfirmOpen: false, statusText: 'Analyzing email for unsubscribe...' });
    await vi.waitFor(() => expect(names()).toContain('sortingRulesList'));
    expect(store.get().unsubscribeResultOpen).toBe(false);
    rules.resolve({ ok: true, message: 'Loaded 4 sorting rules', rules: [{ id: 'block' }] });
    await flow;
    expect(names()).toEqual(['spamAndUnsubscribe', 'sortingRulesList', 'imapMoveMessages', 'imapClearCache']);
    expect(bridge.calls[0].args).toEqual({ accountId: 'acc', mailbox: 'Lists', uid: 7 });
    expect(bridge.calls[2].args).toEqual({ accountId: 'acc', mailbox: 'Lists', uids: [7], targetMailbox: 'Spam' });
    expect(seen).toEqual([true]);
    expect(store.get()).toMatchObject({
      sortingRules: [{ id: 'block' }],
      unsubscribeResultText: unsubscribed,
      unsubscribeResultUrl: 'https://example.test/leave',
      unsubscribeUid: null,
      statusText: 'Move completed',
    });
    // The list shows INBOX now: its message 7 stays.
    expect(store.get().loadedHeaders.map((h) => h.uid)).toEqual([7, 8]);
  });

  it('an unsubscribe address offers no link and still moves to Spam', async () => {
    const text = '✅ Blocked domain: x.test\n\n📧 UNSUBSCRIBE EMAIL FOUND:\nSend email to: leave@x.test';
    const { store, names } = setUp({ spamAndUnsubscribe: () => ({ ok: true, message: text }) });
    runMessageAction(store, 'spam_unsubscribe');
    await blockAndUnsubscribe(store);
    expect(store.get()).toMatchObject({ unsubscribeResultUrl: null, unsubscribeResultOpen: true, unsubscribeResultText: text });
    expect(names()).toContain('imapMoveMessages');
  });

  it.each([
    ['ok false', () => ({ ok: false, message: 'Email not found in cache: x' }), 'Email not found in cache: x'],
    [
      'a rejection',
      () => {
        throw 'AI gone';
      },
      'Unsubscribe failed: AI gone',
    ],
  ])('%s: the result shows the text, nothing is moved', async (_name, handler, text) => {
    const { store, names } = setUp({ spamAndUnsubscribe: handler });
    runMessageAction(store, 'spam_unsubscribe');
    await blockAndUnsubscribe(store);
    expect(names()).toEqual(['spamAndUnsubscribe']);
    expect(store.get()).toMatchObject({
      unsubscribeResultText: text,
      unsubscribeResultUrl: null,
      unsubscribeResultOpen: true,
      statusText: text,
      unsubscribeUid: null,
    });
  });

  it('an account switched during the analysis is not moved in', async () => {
    const answer = heldAnswer();
    const { store, names } = setUp({ spamAndUnsubscribe: () => answer.promise });
    runMessageAction(store, 'spam_unsubscribe');
    const flow = blockAndUnsubscribe(store);
    store.set({ activeAccountId: 'other' });
    answer.resolve({ ok: true, message: unsubscribed });
    await flow;
    expect(names()).toEqual(['spamAndUnsubscribe', 'sortingRulesList']);
    expect(store.get().unsubscribeResultOpen).toBe(true);
  });

  it('cancel closes and forgets the UID; the link button opens the link and closes', async () => {
    const { bridge, store } = setUp({ open_external_url: () => ({ ok: false, message: 'Failed to open url: x' }) });
    runMessageAction(store, 'spam_unsubscribe');
    cancelUnsubscribe(store);
    expect(store.get()).toMatchObject({ unsubscribeConfirmOpen: false, unsubscribeUid: null });
    store.set({ unsubscribeResultOpen: true, unsubscribeResultUrl: 'https://example.test/leave' });
    openUnsubscribeLink(store);
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([['open_external_url', { url: 'https://example.test/leave' }]]);
    expect(store.get().unsubscribeResultOpen).toBe(false);
  });
});

// jsdom's blobs are read through a FileReader.
const bytesOf = (blob) =>
  new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve([...new Uint8Array(reader.result)]);
    reader.readAsArrayBuffer(blob);
  });

describe('attachment download', () => {
  const { createObjectURL, revokeObjectURL } = URL;
  afterEach(() => Object.assign(URL, { createObjectURL, revokeObjectURL }));

  it('saves the bytes as an untyped blob through a hidden link, then releases it', async () => {
    const made = [];
    const clicked = [];
    URL.createObjectURL = vi.fn((blob) => {
      made.push(blob);
      return 'blob:test/1';
    });
    URL.revokeObjectURL = vi.fn();
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function click() {
      clicked.push({ href: this.getAttribute('href'), download: this.download, hidden: this.style.display, inPage: this.isConnected });
    });
    vi.useFakeTimers();
    const { bridge, store } = setUp({ imapDownloadAttachment: () => [0, 255, 10] }, open(7, 'Lists'));
    await downloadAttachment(store, '2', 'report.pdf');
    // Released after the click, once the web view has had time to read it.
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();
    vi.advanceTimersByTime(BLOB_RELEASE_DELAY_MS);
    vi.useRealTimers();
    expect(bridge.calls[0].args).toEqual({ accountId: 'acc', mailbox: 'Lists', uid: 7, partIndex: '2' });
    expect(made[0].type).toBe('');
    expect(await bytesOf(made[0])).toEqual([0, 255, 10]);
    expect(clicked).toEqual([{ href: 'blob:test/1', download: 'report.pdf', hidden: 'none', inPage: true }]);
    expect(document.querySelectorAll('a').length).toBe(0);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:test/1');
    expect(store.get().statusText).toBe('Downloaded report.pdf');

    await downloadAttachment(store, '3', '');
    expect(clicked[1].download).toBe('attachment');
    expect(store.get().statusText).toBe('Downloaded attachment');
  });

  it('takes the bytes as the desktop host hands them over, a Uint8Array', async () => {
    const made = [];
    URL.createObjectURL = vi.fn((blob) => {
      made.push(blob);
      return 'blob:test/2';
    });
    URL.revokeObjectURL = vi.fn();
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    const { store } = setUp({ imapDownloadAttachment: () => new Uint8Array([7, 0, 200]) });
    await downloadAttachment(store, '2', 'a.bin');
    expect(await bytesOf(made[0])).toEqual([7, 0, 200]);
    expect(store.get().statusText).toBe('Downloaded a.bin');
  });

  it.each([
    ['en', 'Downloading report.pdf…'],
    ['es', 'Descargando report.pdf…'],
  ])('a download running longer than a second says so (%s), until it ends', async (lang, text) => {
    initI18n();
    await i18n.changeLanguage(lang);
    URL.createObjectURL = vi.fn(() => 'blob:test/3');
    URL.revokeObjectURL = vi.fn();
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    vi.useFakeTimers();
    const answers = [heldAnswer(), heldAnswer()];
    let call = 0;
    const { store } = setUp({ imapDownloadAttachment: () => answers[call++].promise });
    try {
      const quick = downloadAttachment(store, '2', 'quick.txt');
      answers[0].resolve([1]);
      await quick;
      vi.advanceTimersByTime(DOWNLOAD_NOTICE_DELAY_MS * 2);
      expect(store.get().statusText).toBe('Downloaded quick.txt');

      const slow = downloadAttachment(store, '2', 'report.pdf');
      vi.advanceTimersByTime(DOWNLOAD_NOTICE_DELAY_MS - 1);
      expect(store.get().statusText).toBe('Downloaded quick.txt');
      vi.advanceTimersByTime(1);
      expect(store.get().statusText).toBe(text);
      answers[1].resolve([1, 2]);
      await slow;
      expect(store.get().statusText).toBe('Downloaded report.pdf');
    } finally {
      vi.useRealTimers();
      await i18n.changeLanguage('en');
    }
  });

  it.each([
    ['no message', { openMessage: null }, 'No active message.'],
    ['no account', { activeAccountId: '' }, 'No active message.'],
  ])('%s: %s', async (_name, patch, text) => {
    const { bridge, store } = setUp({}, { ...open(), ...patch });
    await downloadAttachment(store, '2', 'a.txt');
    expect(store.get().statusText).toBe(text);
    expect(bridge.calls).toEqual([]);
  });

  it('a rejection shows its text', async () => {
    const { store } = setUp({
      imapDownloadAttachment: () => {
        throw "Attachment part '9' not found";
      },
    });
    await downloadAttachment(store, '9', 'a.txt');
    expect(store.get().statusText).toBe("Attachment download failed: Attachment part '9' not found");
  });
});

describe('sender buttons', () => {
  it.each([
    ['Lists', 'Lists'],
    ['INBOX', ''],
  ])('add to address book with folder %s: a new contact with the bare address', async (folder, expected) => {
    const { names, store } = setUp({ contactsList: () => ({ ok: true, message: 'Loaded 0 contacts', contacts: [] }) }, {
      ...open(),
      selectedFolder: folder,
      activeContactId: 'old',
    });
    vi.spyOn(await import('../../../shared/addresses.js'), 'extractEmailAddress').mockImplementation((text) => /<([^>]+)>/.exec(text)?.[1] ?? text);
    await store.actions.addSenderToAddressBook(store);
    expect(store.get()).toMatchObject({
      activeContactId: '',
      addressBookOpen: true,
      contactForm: { id: '', first_name: '', last_name: '', business_name: '', email: 'ann@mail.example.test', phone: '', folder: expected },
    });
    expect(names()).toEqual(['contactsList']);
  });

  it.each([
    ['Lists', 'Lists'],
    ['INBOX', ''],
  ])('add as vendor with folder %s: the vendor editor on the sender domain', async (folder, expected) => {
    const { names, store } = setUp({ vendorsList: () => ({ ok: true, message: 'Loaded 0 vendors', vendors: [] }) }, {
      ...open(),
      selectedFolder: folder,
    });
    vi.spyOn(await import('../../../shared/addresses.js'), 'extractEmailAddress').mockImplementation((text) => /<([^>]+)>/.exec(text)?.[1] ?? text);
    store.actions.addSenderAsVendor(store);
    expect(store.refs.skipNextEditorReset).toBe(true);
    expect(store.get()).toMatchObject({
      activeView: 'settings',
      settingsTab: 'vendors',
      editingVendorId: '',
      editorModal: 'vendor',
      vendorForm: { id: '', vendor_name: '', vendor_url: 'mail.example.test', folder: expected },
    });
    expect(names()).toEqual(['vendorsList']);
  });

  it('both do nothing without an open message', () => {
    const { bridge, store } = setUp({}, { ...open(), openMessage: null });
    store.actions.addSenderToAddressBook(store);
    store.actions.addSenderAsVendor(store);
    expect(store.get()).toMatchObject({ addressBookOpen: false, activeView: 'email', editorModal: 'none' });
    expect(bridge.calls).toEqual([]);
  });
});
