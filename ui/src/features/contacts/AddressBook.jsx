// The address book: a searchable list of contacts on the left, the editor
// on the right, and buttons to add, e-mail, delete, import and export.
import { memo, useCallback, useEffect, useId, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../store/store.js';
import { dimmedBackdrop } from '../../controls/backdrop.js';
import { DialogSurface } from '../../dialogs/surface.jsx';
import { CloseIcon, DownloadIcon, MailIcon, PlusIcon, SaveIcon, UploadIcon, UserRemoveIcon } from '../../controls/icons.jsx';
import { IconButton } from '../../controls/IconButton.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import { selectFolderOptions } from '../../shared/folderOptions.js';
import { getContactDisplayName } from '../../shared/addresses.js';
import {
  closeAddressBook,
  onDeleteContact,
  onEmailContact,
  onExportContacts,
  onImportContacts,
  onSaveContact,
  onSelectContact,
  onStartNewContact,
} from './handlers.js';
import { filterContacts } from './search.js';
import { isEscapeKey } from '../../controls/dialogFocus.js';

export const FOLDER_DROPDOWN_ID = 'folder-dropdown';

const oneLine = { overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', display: 'block' };

// Rows have one fixed height, so the list draws only the rows in view
// (with a few more above and below) and keeps long lists quick.
export const CONTACT_ROW_HEIGHT = 69;
const OVERSCAN_ROWS = 8;

const ContactRow = memo(function ContactRow({ contact, active, onSelect, lineColour }) {
  return (
    <li style={{ listStyle: 'none', height: CONTACT_ROW_HEIGHT }}>
      <button
        type="button"
        aria-current={active ? 'true' : undefined}
        onClick={() => onSelect(contact)}
        style={{
          width: '100%',
          height: CONTACT_ROW_HEIGHT,
          overflow: 'hidden',
          background: active ? '#FFFFF0' : '#f9f9f9',
          border: 'none',
          borderBottom: lineColour === undefined ? undefined : `1px solid ${lineColour}`,
          textAlign: 'left',
          padding: '10px 12px',
          cursor: 'pointer',
          color: '#000',
        }}
      >
        <span style={{ ...oneLine, fontWeight: 700, fontSize: 14, lineHeight: '18px', height: 18 }}>{getContactDisplayName(contact)}</span>
        <span style={{ ...oneLine, fontSize: 12, color: '#666', lineHeight: '15px', height: 15 }}>{contact?.email ?? ''}</span>
        <span style={{ ...oneLine, fontSize: 12, color: '#666', lineHeight: '15px', height: 15 }}>{contact?.folder ?? ''}</span>
      </button>
    </li>
  );
});

// The rows in view of the scrolling element, as [first, end).
function useRowsInView(scroller, total) {
  const [view, setView] = useState({ top: 0, height: 800 });
  useEffect(() => {
    const element = scroller.current;
    if (!element) return undefined;
    const update = () => setView({ top: element.scrollTop, height: element.clientHeight || 800 });
    update();
    element.addEventListener('scroll', update, { passive: true });
    window.addEventListener('resize', update);
    return () => {
      element.removeEventListener('scroll', update);
      window.removeEventListener('resize', update);
    };
  }, [scroller]);
  const first = Math.max(0, Math.floor(view.top / CONTACT_ROW_HEIGHT) - OVERSCAN_ROWS);
  const end = Math.min(total, Math.ceil((view.top + view.height) / CONTACT_ROW_HEIGHT) + OVERSCAN_ROWS);
  return [Math.min(first, end), end];
}

function ContactList({ theme, scroller }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const contacts = useAppState((state) => state.contacts);
  const search = useAppState((state) => state.contactSearch);
  const activeId = useAppState((state) => state.activeContactId);
  const shown = useMemo(() => filterContacts(contacts, search), [contacts, search]);
  const onSelect = useCallback((contact) => onSelectContact(store, contact), [store]);
  const [first, end] = useRowsInView(scroller, shown.length);
  if (shown.length === 0) {
    return <div style={{ padding: 12, color: th.textSecondary }}>{t('contacts.none_found')}</div>;
  }
  return (
    <ul
      aria-label={t('nav.address_book')}
      data-rows={shown.length}
      style={{
        margin: 0,
        padding: 0,
        paddingTop: first * CONTACT_ROW_HEIGHT,
        height: shown.length * CONTACT_ROW_HEIGHT,
        boxSizing: 'border-box',
      }}
    >
      {shown.slice(first, end).map((contact, index) => (
        <ContactRow
          key={typeof contact?.id === 'string' && contact.id !== '' ? contact.id : `row-${first + index}`}
          contact={contact}
          active={activeId !== '' && contact?.id === activeId}
          onSelect={onSelect}
          lineColour={th.buttonBorder}
        />
      ))}
    </ul>
  );
}

// The folder chooser under the Folder input; while it is open a press
// outside the input and the list, or Escape, closes it.
function FolderChooser({ theme, onChoose }) {
  const store = useAppStore();
  const th = drawingTheme(theme);
  const folders = useAppState(selectFolderOptions);
  const shown = folders.length > 0;
  useEffect(() => {
    if (!shown) return undefined;
    const onPress = (event) => {
      const target = event.target;
      if (target instanceof Node) {
        if (store.refs.folderInputRef?.contains(target)) return;
        if (document.getElementById(FOLDER_DROPDOWN_ID)?.contains(target)) return;
      }
      store.set({ showFolderDropdown: false });
    };
    const onKey = (event) => {
      if (!isEscapeKey(event)) return;
      // Escape closes only the chooser, not the address book under it.
      event.stopImmediatePropagation();
      store.set({ showFolderDropdown: false });
    };
    // Both in the capture phase: the window stops mouse-downs from reaching
    // the backdrop, and Escape must not reach the address book's own listener.
    document.addEventListener('mousedown', onPress, true);
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey, true);
    };
  }, [store, shown]);
  if (!shown) return null;
  return (
    <div
      id={FOLDER_DROPDOWN_ID}
      role="listbox"
      style={{
        position: 'absolute',
        top: '100%',
        left: 0,
        right: 0,
        borderRadius: th.borderRadius,
        background: th.buttonBackground,
        color: th.buttonText,
        border: solidLine(1, th.buttonBorder),
        borderTop: 'none',
        maxHeight: 200,
        overflowY: 'auto',
        zIndex: 10,
        boxShadow: '0 4px 8px rgba(0,0,0,0.1)',
      }}
    >
      {folders.map((folder) => (
        <button
          key={folder.value}
          type="button"
          role="option"
          aria-selected={false}
          onClick={() => onChoose(folder.value)}
          onMouseEnter={(event) => {
            event.currentTarget.style.background = '#f1f5ff';
          }}
          onMouseLeave={(event) => {
            event.currentTarget.style.background = 'transparent';
          }}
          style={{
            display: 'block',
            width: '100%',
            textAlign: 'left',
            padding: '8px 12px',
            fontSize: 14,
            background: 'transparent',
            border: 'none',
            color: 'inherit',
            cursor: 'pointer',
          }}
        >
          {folder.label}
        </button>
      ))}
    </div>
  );
}

const FORM_FIELDS = [
  ['business_name', 'contacts.business_name'],
  ['first_name', 'contacts.first_name'],
  ['last_name', 'contacts.last_name'],
  ['email', 'contacts.email'],
  ['phone', 'contacts.phone'],
  ['folder', 'contacts.folder'],
];

function ContactForm({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const form = useAppState((state) => state.contactForm);
  const chooserOpen = useAppState((state) => state.showFolderDropdown);
  const baseId = useId();
  const folderInput = useCallback(
    (element) => {
      store.refs.folderInputRef = element;
    },
    [store],
  );
  const setField = (field, value) => store.set((state) => ({ contactForm: { ...state.contactForm, [field]: value } }));
  const input = {
    height: 40,
    paddingLeft: 10,
    width: '100%',
    fontFamily: th.fontFamily,
    fontSize: th.fontSize,
    borderRadius: th.borderRadius,
    background: th.inputBackground,
    color: th.inputText,
    border: solidLine(1, th.buttonBorder),
  };
  const placeholders = { email: 'name@example.com', phone: '(555) 555-5555', folder: t('contacts.folder_placeholder') };
  return (
    <div style={{ padding: 16, overflowY: 'auto', flex: '1 1 auto', display: 'grid', gridTemplateColumns: '160px 1fr', gap: 10, alignItems: 'center', alignContent: 'start' }}>
      {FORM_FIELDS.map(([field, key]) => {
        const id = `${baseId}-${field}`;
        const look = field === 'first_name' ? { ...input, background: th.buttonBackground, color: th.buttonText } : input;
        return [
          <label key={`${field}-label`} htmlFor={id} style={{ color: th.textSecondary }}>
            {t(key)}
          </label>,
          <div key={field} style={{ position: 'relative' }}>
            <input
              id={id}
              ref={field === 'folder' ? folderInput : undefined}
              type="text"
              value={form[field] ?? ''}
              placeholder={placeholders[field] ?? t(key)}
              autoComplete="off"
              onChange={(event) => setField(field, event.target.value)}
              onFocus={field === 'folder' ? () => store.set({ showFolderDropdown: true }) : undefined}
              style={look}
            />
            {field === 'folder' && chooserOpen && (
              <FolderChooser
                theme={theme}
                onChoose={(value) => {
                  setField('folder', value);
                  store.set({ showFolderDropdown: false });
                }}
              />
            )}
          </div>,
        ];
      })}
    </div>
  );
}

function Toolbar({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const importing = useAppState((state) => state.contactImporting);
  const tool = (key, Icon, onClick, disabled = false) => (
    <IconButton theme={theme} title={t(key)} aria-label={t(key)} disabled={disabled} onClick={onClick} style={{ width: 40, height: 40, opacity: disabled ? 0.6 : 1 }}>
      <Icon />
    </IconButton>
  );
  return (
    <div style={{ display: 'flex', gap: 8, padding: 16, alignItems: 'center', borderBottom: solidLine(1, th.panelHeaderBorder), background: th.panelHeaderBackground, color: th.headerText }}>
      <PrimaryButton
        theme={theme}
        onClick={() => onStartNewContact(store)}
        style={{ height: 40, minWidth: 140, fontWeight: 600, display: 'inline-flex', alignItems: 'center', gap: 8 }}
      >
        <PlusIcon />
        {t('contacts.add')}
      </PrimaryButton>
      {tool('contacts.email_contact', MailIcon, () => onEmailContact(store))}
      {tool('contacts.delete_contact', UserRemoveIcon, () => onDeleteContact(store))}
      {tool('contacts.import_contacts', UploadIcon, () => onImportContacts(store), importing)}
      {tool('contacts.export_contacts', DownloadIcon, () => onExportContacts(store))}
      <div style={{ flex: '1 1 auto' }} />
      <IconButton theme={theme} title={t('common.close')} aria-label={t('common.close')} onClick={() => closeAddressBook(store)}>
        ✖
      </IconButton>
    </div>
  );
}

export function AddressBook({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const isOpen = useAppState((state) => state.addressBookOpen);
  const search = useAppState((state) => state.contactSearch);
  const status = useAppState((state) => state.statusText);
  const editing = useAppState((state) => state.activeContactId !== '');
  const saving = useAppState((state) => state.contactSaving);
  const titleId = useId();
  const listScroller = useRef(null);
  if (!isOpen) return null;
  const th = drawingTheme(theme);
  const close = () => closeAddressBook(store);
  // Opening moves the focus into the window, to its first field (the
  // search field); Tab stays inside while it is open. Escape closes it
  // (the folder chooser takes it first while open); the state is kept for
  // the next opening.
  return (
    <DialogSurface
      backdrop={dimmedBackdrop(120, 16)}
      backdropTestId="address-book-backdrop"
      onOutsidePress={close}
      keepPresses
      onEscape={close}
      tabIndex={null}
      titleId={titleId}
      style={{
        width: 'min(1100px, 98vw)',
        height: 'min(720px, 90vh)',
        background: th.panelBackground,
        borderRadius: th.borderRadius,
        border: solidLine(1, th.buttonBorder),
        boxShadow: '0 20px 60px rgba(0,0,0,0.20)',
        display: 'flex',
        flexDirection: 'column',
        overflow: 'hidden',
        fontFamily: th.fontFamily,
        fontSize: th.fontSize,
      }}
    >
      <Toolbar theme={theme} />
      <div style={{ display: 'grid', gridTemplateColumns: '360px 1fr', flex: '1 1 auto', minHeight: 0 }}>
        <div style={{ borderRight: solidLine(1, th.borderColor), display: 'flex', flexDirection: 'column', minHeight: 0 }}>
          <input
            type="search"
            aria-label={t('contacts.search')}
            value={search}
            placeholder={t('contacts.search')}
            onChange={(event) => store.set({ contactSearch: event.target.value })}
            style={{ height: 40, width: '100%', border: 'none', padding: '0 12px', background: th.inputBackground, color: th.inputText, fontFamily: th.fontFamily, fontSize: th.fontSize }}
          />
          <div ref={listScroller} style={{ flex: '1 1 auto', overflowY: 'auto', minHeight: 0 }}>
            <ContactList theme={theme} scroller={listScroller} />
          </div>
          <div aria-live="polite" style={{ padding: 10, borderTop: solidLine(1, th.borderColor), fontSize: 12, color: th.textSecondary }}>
            {`${t('contacts.status')}: ${status}`}
          </div>
        </div>
        <div style={{ display: 'flex', flexDirection: 'column', minHeight: 0 }}>
          <div style={{ padding: 16, borderBottom: solidLine(1, th.borderColor) }}>
            <h2 id={titleId} style={{ fontSize: 21, fontWeight: 500, color: th.textSecondary }}>
              {t(editing ? 'contacts.edit' : 'contacts.new')}
            </h2>
            <div style={{ fontSize: 12, marginTop: 4, color: th.textSecondary }}>{t(editing ? 'contacts.update_hint' : 'contacts.enter_hint')}</div>
          </div>
          <ContactForm theme={theme} />
          <div style={{ padding: 14, borderTop: '1px solid #eee', display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
            <PrimaryButton theme={theme} onClick={() => closeAddressBook(store)} style={{ display: 'inline-flex', alignItems: 'center', gap: 8 }}>
              <CloseIcon />
              {t('contacts.cancel')}
            </PrimaryButton>
            <PrimaryButton
              theme={theme}
              disabled={saving}
              onClick={() => onSaveContact(store)}
              style={{ height: 40, fontWeight: 700, background: th.buttonBackground, color: th.buttonText, display: 'inline-flex', alignItems: 'center', gap: 8 }}
            >
              <SaveIcon />
              {t('contacts.save')}
            </PrimaryButton>
          </div>
        </div>
      </div>
    </DialogSurface>
  );
}
