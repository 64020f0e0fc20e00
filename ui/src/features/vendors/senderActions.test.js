import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../test/store.js';
import { installBridge } from '../../bridge/index.js';
import { createMockBridge } from '../../bridge/mock.js';
import { addSenderAsVendor } from './senderActions.js';

function open(from, selectedFolder = 'INBOX') {
  const bridge = createMockBridge({ vendorsList: () => ({ ok: true, message: 'Loaded 0 vendors', vendors: [] }) });
  installBridge(bridge);
  const store = createAppStore({ openMessage: { uid: 7, from }, selectedFolder, editorModal: 'none' });
  addSenderAsVendor(store);
  return { store, bridge };
}

describe('add sender as vendor', () => {
  it.each([
    ['billing@mail.acme.example', 'mail.acme.example'],
    ['Acme Billing <billing@acme.example>', 'acme.example'],
    ['"Shop, Inc." <news@shop.example>', 'shop.example'],
    ['no address here', ''],
    ['', ''],
    [undefined, ''],
    ['a@b@c', 'b'],
  ])('a message from %j prefills the domain %j', (from, domain) => {
    const { store } = open(from);
    expect(store.get().vendorForm).toEqual({ id: '', vendor_name: '', vendor_url: domain, folder: '' });
  });

  it('opens the vendors tab with the editor kept across the switch, the selected folder, and a list load', () => {
    const { store, bridge } = open('news@promo.example', 'Vendor Promos');
    expect(store.get()).toMatchObject({
      activeView: 'settings',
      settingsTab: 'vendors',
      editorModal: 'vendor',
      editingVendorId: '',
      vendorForm: { vendor_url: 'promo.example', folder: 'Vendor Promos' },
    });
    expect(store.refs.skipNextEditorReset).toBe(true);
    expect(bridge.calls.map((call) => call.name)).toEqual(['vendorsList']);
  });

  it('does nothing without an open message', () => {
    installBridge(createMockBridge());
    const store = createAppStore({ openMessage: null });
    const before = store.get();
    addSenderAsVendor(store);
    expect(store.get()).toBe(before);
  });
});
