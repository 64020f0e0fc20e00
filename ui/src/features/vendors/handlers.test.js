import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../test/store.js';
import { installBridge } from '../../bridge/index.js';
import { createMockBridge, heldAnswer } from '../../bridge/mock.js';
import { failureCases } from '../../test/answers.js';
import { LOCAL_DATA_CHANGED } from '../../shared/localDataChanged.js';
import { addVendor, deleteVendor, editVendor, saveVendor, setVendorField } from './handlers.js';
import { askConfirm, showNotice } from '../../dialogs/PageDialogs.jsx';

// The page's own dialogs, answered by each test.
vi.mock('../../dialogs/PageDialogs.jsx', () => ({ askConfirm: vi.fn(), askText: vi.fn(), showNotice: vi.fn() }));

const acme = { id: 'v1', vendor_name: 'Acme', vendor_url: 'acme.example', folder: 'Bills' };
const other = { id: 'v2', vendor_name: 'Globex', vendor_url: 'globex.test', folder: '' };

let bridge;
let store;
let changed;
const onChanged = () => changed.push('local-data-changed');
function setUp(handlers, state = {}) {
  bridge = createMockBridge({
    vendorsList: () => ({ ok: true, message: 'Loaded 2 vendors', vendors: [acme, other] }),
    ...handlers,
  });
  installBridge(bridge);
  store = createAppStore(state);
}
const calls = () => bridge.calls.map(({ name, args }) => [name, args]);

beforeEach(() => {
  changed = [];
  window.addEventListener(LOCAL_DATA_CHANGED, onChanged);
});
afterEach(() => {
  window.removeEventListener(LOCAL_DATA_CHANGED, onChanged);
  vi.restoreAllMocks();
});

describe('saveVendor', () => {
  it('sends the four values untrimmed, reloads, closes the editor and tells the sync loop', async () => {
    setUp({ vendorsUpsert: () => ({ ok: true, message: 'Vendor created' }) });
    addVendor(store);
    setVendorField(store, 'vendor_name', ' Acme ');
    setVendorField(store, 'vendor_url', ' ACME.example ');
    await saveVendor(store);
    expect(calls()).toEqual([
      ['vendorsUpsert', { vendor: { id: '', vendor_name: ' Acme ', vendor_url: ' ACME.example ', folder: '' } }],
      ['vendorsList', {}],
    ]);
    expect(store.get()).toMatchObject({ editorModal: 'none', statusText: 'Loaded 2 vendors', vendorSaving: false });
    expect(changed).toEqual(['local-data-changed']);
  });

  it("with an account shown, the vendor's re-sorted mail and folder show at once", async () => {
    const mail = [{ uid: 9, subject: 'Invoice', from: 'billing@acme.example', date: 'D', seen: false, flagged: false, folder: 'Bills' }];
    setUp(
      {
        vendorsUpsert: () => ({ ok: true, message: 'Vendor updated' }),
        virtualFolderList: () => [{ id: 'f1', name: 'Bills', scope: 'account', accountId: 'a1' }],
        imapLoadCachedHeaders: () => ({ ok: true, message: 'Loaded 1 cached headers', mailbox: 'INBOX', headers: mail }),
      },
      { activeAccountId: 'a1', headersAccountId: 'a1', selectedMailbox: 'INBOX' },
    );
    editVendor(store, acme);
    await saveVendor(store);
    expect(calls().filter(([name]) => name === 'imapLoadCachedHeaders')).toEqual([
      ['imapLoadCachedHeaders', { accountId: 'a1', mailbox: 'INBOX', limit: 20000 }],
    ]);
    expect([store.get().loadedHeaders, store.get().folderRecords.map((r) => r.name)]).toEqual([mail, ['Bills']]);
  });

  it('blank name or URL: only the status, nothing sent', async () => {
    setUp({});
    addVendor(store);
    setVendorField(store, 'vendor_name', 'Acme');
    setVendorField(store, 'vendor_url', '   ');
    await saveVendor(store);
    expect(store.get().statusText).toBe('Please enter vendor name and URL.');
    expect(bridge.calls).toEqual([]);
  });

  it.each(
    failureCases(
      "A vendor with this URL already exists: 'Acme'. Please use a different URL.",
      'vendorsUpsert failed(invoke): ',
      'invalid args `vendor`',
    ),
  )('%s: status and alert, the editor keeps what was typed', async (_, answer, text) => {
    setUp({ vendorsUpsert: answer });
    const alert = vi.mocked(showNotice);
    editVendor(store, acme);
    setVendorField(store, 'vendor_url', 'globex.test');
    const form = store.get().vendorForm;
    await saveVendor(store);
    expect(showNotice).toHaveBeenCalledWith({ title: 'dialogs.vendor_not_saved', message: text });
    expect(store.get()).toMatchObject({ statusText: text, editorModal: 'vendor', vendorForm: form, vendorSaving: false });
    expect(changed).toEqual([]);
  });

  it('a second press while the first save runs sends nothing', async () => {
    const answer = heldAnswer();
    setUp({ vendorsUpsert: () => answer.promise });
    editVendor(store, acme);
    const first = saveVendor(store);
    expect(store.get().vendorSaving).toBe(true);
    await saveVendor(store);
    answer.resolve({ ok: true, message: 'Vendor updated' });
    await first;
    expect(calls().map(([name]) => name)).toEqual(['vendorsUpsert', 'vendorsList']);
  });
});

describe('deleteVendor', () => {
  it('cancel changes nothing, not even the editor', async () => {
    setUp({});
    vi.mocked(askConfirm).mockResolvedValue(false);
    editVendor(store, acme);
    const before = store.get();
    await deleteVendor(store, 'v2');
    expect(askConfirm).toHaveBeenCalledWith({ title: 'dialogs.delete_vendor' });
    expect(store.get()).toBe(before);
    expect(bridge.calls).toEqual([]);
  });

  it('deletes, reloads and resets the open editor to a new vendor without closing it', async () => {
    setUp({ vendorsDelete: () => ({ ok: true, message: 'Vendor deleted' }) });
    vi.mocked(askConfirm).mockResolvedValue(true);
    editVendor(store, acme);
    await deleteVendor(store, 'v2');
    expect(calls()).toEqual([
      ['vendorsDelete', { id: 'v2' }],
      ['vendorsList', {}],
    ]);
    expect(store.get()).toMatchObject({
      editorModal: 'vendor',
      editingVendorId: '',
      vendorForm: { id: '', vendor_name: '', vendor_url: '', folder: '' },
      statusText: 'Loaded 2 vendors',
    });
    expect(changed).toEqual(['local-data-changed']);
  });

  it.each(failureCases('Vendor delete failed: locked', 'vendorsDelete failed(invoke): '))(
    '%s: the list and the form stay',
    async (_, answer, status) => {
    setUp({ vendorsDelete: answer }, { vendors: [acme] });
    vi.mocked(askConfirm).mockResolvedValue(true);
    editVendor(store, acme);
    await deleteVendor(store, 'v1');
    expect(store.get()).toMatchObject({ statusText: status, vendors: [acme], vendorForm: acme });
    expect(changed).toEqual([]);
    },
  );
});
