// The vendor editor in the settings detail pane. It edits the working copy
// `vendorForm`; nothing is stored before Save.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../store/store.js';
import { IconButton } from '../../controls/IconButton.jsx';
import { CloseIcon } from '../../controls/icons.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { selectFolderOptions } from '../../shared/folderOptions.js';
import { panelHeaderStyle, panelTitleStyle } from '../../controls/panelLooks.js';
import { themedFieldStyle } from '../../controls/settingsLooks.js';
import { drawingTheme } from '../../theme/drawingTheme.js';
import { closeVendorEditor, saveVendor, setVendorField } from './handlers.js';
import { vendorFormComplete } from './vendorText.js';

export const DEFAULT_VENDOR_FOLDER = 'Vendors';

export function VendorEditor({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const form = useAppState((state) => state.vendorForm);
  const editing = useAppState((state) => state.editingVendorId) !== '';
  const saving = useAppState((state) => state.vendorSaving) === true;
  const folderOptions = useAppState(selectFolderOptions);
  const ids = { name: useId(), url: useId(), folder: useId() };
  const input = themedFieldStyle(theme, { height: 40, width: '100%' });
  const label = { color: th.textSecondary, fontWeight: 500 };
  const options = Array.isArray(folderOptions) ? folderOptions : [];
  // A folder that is no option (the empty folder of a new vendor, or one
  // the active account does not have) shows the first option; the form
  // keeps its own value until the user picks one.
  const known = form.folder === DEFAULT_VENDOR_FOLDER || options.some((option) => option.value === form.folder);
  const shownFolder = known ? form.folder : DEFAULT_VENDOR_FOLDER;
  // A label and its text box, for one field of the form.
  const textField = (id, field, text, placeholder) => (
    <>
      <label htmlFor={ids[id]} style={label}>
        {text}
      </label>
      <input
        id={ids[id]}
        type="text"
        placeholder={placeholder}
        value={form[field] ?? ''}
        onChange={(event) => setVendorField(store, field, event.target.value)}
        style={input}
      />
    </>
  );
  return (
    <>
      <div style={panelHeaderStyle(theme)}>
        <div style={panelTitleStyle}>{t(editing ? 'settings.vendor.edit_vendor' : 'settings.vendor.add_vendor')}</div>
        <IconButton theme={theme} aria-label={t('common.close')} onClick={() => closeVendorEditor(store)}>
          <CloseIcon />
        </IconButton>
      </div>
      <div
        data-testid="vendor-editor"
        style={{ flex: '1 1 auto', minHeight: 0, overflowY: 'auto', padding: 14, display: 'grid', gap: 14, alignContent: 'start' }}
      >
        <div style={{ display: 'grid', gridTemplateColumns: '140px 1fr', gap: 10, alignItems: 'center' }}>
          {textField('name', 'vendor_name', t('settings.vendor.vendor_name'), t('settings.vendor.vendor_name'))}
          {textField('url', 'vendor_url', t('settings.vendor.vendor_domain'), t('settings.placeholders.vendor_domain'))}
          <div />
          <div style={{ fontSize: 12, color: th.textSecondary, paddingTop: 4, marginTop: -8 }}>
            {t('settings.vendor.domain_hint')}
          </div>
          <label htmlFor={ids.folder} style={label}>
            {t('settings.vendor.default_folder')}
          </label>
          <select
            id={ids.folder}
            value={shownFolder}
            onChange={(event) => setVendorField(store, 'folder', event.target.value)}
            style={{ ...input, cursor: 'pointer' }}
          >
            <option value={DEFAULT_VENDOR_FOLDER}>{t('settings.vendor.vendors_default')}</option>
            {options.map((option, index) => (
              // Names are unique per account, but the built-in "Vendors"
              // repeats the first option's value; the place keeps keys apart.
              <option key={`${index}:${option.value}`} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
        </div>
        <div
          style={{ marginTop: 10, padding: 12, fontSize: 13, color: th.buttonText, background: th.buttonBackground }}
        >
          <strong>{t('settings.vendor.how_this_works')}</strong>
          <ul style={{ marginTop: 8, paddingLeft: 20 }}>
            <li>{t('settings.vendor.how_works_1')}</li>
            <li>{t('settings.vendor.how_works_2')}</li>
            <li>{t('settings.vendor.how_works_3')}</li>
          </ul>
        </div>
        <div
          style={{
            display: 'flex',
            justifyContent: 'flex-end',
            gap: 8,
            marginTop: 10,
            paddingTop: 10,
            borderTop: '1px solid #eee',
          }}
        >
          <PrimaryButton theme={theme} onClick={() => closeVendorEditor(store)}>
            Cancel
          </PrimaryButton>
          <PrimaryButton
            theme={theme}
            disabled={saving || !vendorFormComplete(form)}
            onClick={() => saveVendor(store)}
            style={{ background: th.buttonBackground, color: th.buttonText, fontWeight: 600 }}
          >
            {t(editing ? 'settings.vendor.update_vendor' : 'settings.vendor.add_vendor')}
          </PrimaryButton>
        </div>
      </div>
    </>
  );
}
