// The vendors tab of the settings view: a sticky header with the add button
// and the search field, then one card per vendor that passes the search.
import { memo, useCallback, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../store/store.js';
import { CardActions } from '../../controls/CardActions.jsx';
import { PlusIcon } from '../../controls/icons.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { settingsCardStyle, themedFieldStyle } from '../../controls/settingsLooks.js';
import { WindowedCards } from '../../controls/WindowedCards.jsx';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import { addVendor, deleteVendor, editVendor } from './handlers.js';
import { filterVendors } from './vendorText.js';

// The texts every card shows, looked up once per drawing of the list.
export const vendorCardTexts = (t) => ({
  edit: t('settings.vendor.edit_vendor'),
  remove: t('settings.vendor.delete_vendor'),
  defaultFolder: t('settings.tabs.vendors'),
});

// A card takes its texts and the store from the list, so that drawing it
// subscribes to nothing.
export const VendorCard = memo(function VendorCard({ vendor, theme, texts, store }) {
  const th = drawingTheme(theme);
  const name = String(vendor.vendor_name ?? '');
  return (
    <div
      data-testid="vendor-card"
      style={{
        ...settingsCardStyle(theme, 14),
        display: 'flex',
        alignItems: 'flex-start',
        gap: 12,
      }}
    >
      <div style={{ flex: '1 1 auto', minWidth: 0 }}>
        <div style={{ fontSize: 14, fontWeight: 600, marginBottom: 4 }}>{name}</div>
        <div style={{ fontSize: 13, color: th.textSecondary, marginBottom: 4 }}>{vendor.vendor_url}</div>
        <div style={{ fontSize: 12, color: th.textSecondary }}>
          → <strong>{vendor.folder ? vendor.folder : texts.defaultFolder}</strong>
        </div>
      </div>
      <CardActions
        theme={theme}
        name={name}
        editTitle={texts.edit}
        deleteTitle={texts.remove}
        onEdit={() => editVendor(store, vendor)}
        onDelete={() => deleteVendor(store, vendor.id)}
      />
    </div>
  );
});

const vendorKey = (vendor) => vendor.id;

// Only the cards in and near the view are drawn, so a long list opens and
// follows the search as quickly as a short one.
export function VendorsTab({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const vendors = useAppState((state) => state.vendors);
  const search = useAppState((state) => state.vendorSearch);
  const list = useMemo(() => (Array.isArray(vendors) ? vendors : []), [vendors]);
  const shown = useMemo(() => filterVendors(list, search), [list, search]);
  const texts = useMemo(() => vendorCardTexts(t), [t]);
  const renderCard = useCallback(
    (vendor) => <VendorCard vendor={vendor} theme={theme} texts={texts} store={store} />,
    [theme, texts, store],
  );
  return (
    <div data-testid="vendors-tab" style={{ display: 'flex', flexDirection: 'column', flex: '1 1 auto', minHeight: 0 }}>
      <div
        style={{
          position: 'sticky',
          top: 0,
          zIndex: 1,
          background: th.panelBackground,
          paddingBottom: 16,
          borderBottom: solidLine(1, th.headerBorder),
          marginBottom: 16,
        }}
      >
        <div
          style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', gap: 12, marginBottom: 16 }}
        >
          <div>
            <div style={{ fontSize: 16, fontWeight: 600, marginBottom: 4, color: th.textSecondary }}>
              {t('settings.vendor.trusted_vendors')}
            </div>
            <div style={{ fontSize: 13, color: th.textSecondary }}>{t('settings.vendor.description')}</div>
          </div>
          <PrimaryButton
            theme={theme}
            onClick={() => addVendor(store)}
            style={{ display: 'inline-flex', alignItems: 'center', gap: 8 }}
          >
            <PlusIcon />
            {t('settings.vendor.add_vendor')}
          </PrimaryButton>
        </div>
        <input
          type="text"
          aria-label={t('settings.placeholders.search_vendors')}
          placeholder={t('settings.placeholders.search_vendors')}
          value={search ?? ''}
          onChange={(event) => store.set({ vendorSearch: event.target.value })}
          style={themedFieldStyle(theme, { width: '100%', height: 40 })}
        />
      </div>
      <div style={{ flex: '1 1 auto', overflowY: 'auto' }}>
        {list.length === 0 ? (
          <div style={{ textAlign: 'center', padding: 40, color: th.textSecondary }}>{t('settings.vendor.empty')}</div>
        ) : (
          <WindowedCards entries={shown} keyOf={vendorKey} renderCard={renderCard} gap={12} />
        )}
      </div>
    </div>
  );
}
