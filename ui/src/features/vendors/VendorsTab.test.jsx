import { afterEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../../i18n/index.js';
import { buttonNamed, choose, click, labelled, typeInto } from '../../test/fields.js';
import { mountPage } from '../../test/page.jsx';
import { settle } from '../../test/render.js';

initI18n();

let page;
afterEach(async () => {
  await page?.view.unmount();
  page = undefined;
  vi.restoreAllMocks();
});

const acme = { id: 'v1', vendor_name: 'Acme', vendor_url: 'acme.example', folder: '' };
const globex = { id: 'v2', vendor_name: 'Globex', vendor_url: 'globex.test', folder: 'Bills' };

async function openTab(vendors, handlers = {}) {
  page = await mountPage({
    state: { activeView: 'settings', settingsTab: 'vendors' },
    handlers: { vendorsList: () => ({ ok: true, message: `Loaded ${vendors.length} vendors`, vendors }), ...handlers },
  });
  return page.view.container.querySelector('[data-testid="vendors-tab"]');
}
// The cards drawn: those the search shows (these short lists are drawn whole).
const cards = (tab) => [...tab.querySelectorAll('[data-testid="vendor-card"]')];
const EMPTY = 'No vendors yet. Add your trusted vendors to improve email sorting and security!';

describe('the vendor list', () => {
  it('shows the empty text only without vendors', async () => {
    const tab = await openTab([]);
    expect(tab.textContent).toContain(EMPTY);
  });

  it('cards name the folder or the default, and a search that matches nothing leaves the list empty', async () => {
    const tab = await openTab([acme, globex]);
    expect(cards(tab).map((card) => card.textContent.match(/→ (\S+)/)[1])).toEqual(['Vendors', 'Bills']);
    const search = tab.querySelector('input[placeholder="Search vendors..."]');
    await typeInto(search, 'GLOB');
    expect(cards(tab)).toHaveLength(1);
    await typeInto(search, 'zzz');
    expect(cards(tab)).toHaveLength(0);
    expect(tab.textContent).not.toContain(EMPTY);
  });
});

describe('the vendor editor', () => {
  const FOLDERS = [{ id: 'f1', name: 'Receipts', scope: 'account', accountId: 'a', sortOrder: 0, color: '', icon: '', autoDeleteDays: 0 }];

  it('an unmatched folder shows the first option while the form keeps it; Save waits for name and URL', async () => {
    const tab = await openTab([acme], { virtualFolderList: () => FOLDERS });
    await click(buttonNamed(tab, 'Edit Vendor: Acme'));
    await settle();
    const pane = page.view.container.querySelector('[data-testid="editor-pane"]');
    const select = labelled(pane, 'Default Folder');
    expect(select.value).toBe('Vendors');
    expect(page.store.get().vendorForm.folder).toBe('');
    await choose(select, 'Vendors');
    expect(page.store.get().vendorForm.folder).toBe('Vendors');
    await typeInto(labelled(pane, 'Vendor Name'), '   ');
    expect(buttonNamed(pane, 'Update Vendor').disabled).toBe(true);
    await typeInto(labelled(pane, 'Vendor Name'), 'Acme Corp');
    expect(buttonNamed(pane, 'Update Vendor').disabled).toBe(false);
  });

  it('a delete that is cancelled leaves the editor on its vendor', async () => {
    const tab = await openTab([acme, globex]);
    await click(buttonNamed(tab, 'Edit Vendor: Acme'));
    vi.spyOn(window, 'confirm').mockReturnValue(false);
    await click(buttonNamed(tab, 'Delete vendor: Globex'));
    expect(page.store.get()).toMatchObject({ editingVendorId: 'v1', editorModal: 'vendor' });
    expect(page.view.container.textContent).toContain('Update Vendor');
  });
});
