// The vendors tab of the settings view: a sticky header with the add button
// and the search field, then one card per vendor that passes the search.
import { memo, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../app/store.js';
import { CardActions } from '../../controls/CardActions.jsx';
import { PlusIcon } from '../../controls/icons.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { settingsCardStyle, themedFieldStyle } from '../../controls/settingsLooks.js';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import { addVendor, deleteVendor, editVendor } from './handlers.js';
import { filterVendors } from './vendorText.js';

export const VendorCard = memo(function VendorCard({ vendor, theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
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
          → <strong>{vendor.folder ? vendor.folder : t('settings.tabs.vendors')}</strong>
        </div>
      </div>
      <CardActions
        theme={theme}
        name={name}
        editTitle={t('settings.vendor.edit_vendor')}
        deleteTitle={t('settings.vendor.delete_vendor')}
        onEdit={() => editVendor(store, vendor)}
        onDelete={() => deleteVendor(store, vendor.id)}
      />
    </div>
  );
});

export function VendorsTab({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const vendors = useAppState((state) => state.vendors);
  const search = useAppState((state) => state.vendorSearch);
  const list = Array.isArray(vendors) ? vendors : [];
  const shown = useMemo(() => filterVendors(list, search), [list, search]);
  return (
    <div data-testid="vendors-tab" style={{ display: 'flex', flexDirection: 'column', height: '100%' }}>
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
          <div style={{ display: 'grid', gap: 12 }}>
            {shown.map((vendor) => (
              <VendorCard key={vendor.id} vendor={vendor} theme={theme} />
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
