// The virtual-folder manager: a modal over the page where the account's own
// folders are created with an automatic-deletion period, renamed or given
// another period, and deleted. Built-in folders are not listed. A press on
// the backdrop or Escape closes it. It takes the focus when it opens
// and gives it back when it closes.
import { useEffect, useId, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { dimmedBackdrop } from '../../../controls/backdrop.js';
import { DialogSurface } from '../../../dialogs/surface.jsx';
import { CloseIcon, EditIcon, PlusIcon, TrashIcon } from '../../../controls/icons.jsx';
import { IconButton } from '../../../controls/IconButton.jsx';
import { PrimaryButton } from '../../../controls/PrimaryButton.jsx';
import { mutedText } from '../../../theme/contrast.js';
import { drawingTheme, solidLine } from '../../../theme/drawingTheme.js';
import { daysFromInput } from './index.js';
import { isEscapeKey } from '../../../controls/dialogFocus.js';

function inputLook(t, height) {
  return {
    height,
    background: t.inputBackground,
    color: t.inputText,
    fontFamily: t.fontFamily,
    fontSize: t.fontSize,
    border: solidLine(1, t.buttonBorder),
    borderRadius: t.borderRadius,
    padding: '0 10px',
  };
}

// A days field with its unit after it.
function DaysField({ th, value, onChange, height, title }) {
  const { t } = useTranslation();
  return (
    <>
      <input
        type="number"
        min={0}
        title={title}
        aria-label={t('folders.auto_delete_title')}
        value={value}
        onChange={(event) => onChange(daysFromInput(event.target.value))}
        style={{ ...inputLook(th, height), width: 64, textAlign: 'center', padding: '0 4px' }}
      />
      <span style={{ fontSize: 11, color: th.textSecondary, whiteSpace: 'nowrap' }}>{t('common.days')}</span>
    </>
  );
}

// The rename field takes the focus when edit mode starts on its row.
function RenameInput(props) {
  const input = useRef(null);
  useEffect(() => input.current?.focus(), []);
  return <input ref={input} type="text" {...props} />;
}

function FolderRow({ option, props, th }) {
  const { t } = useTranslation();
  const editing = props.editingFolderName === option.value;
  const days = option.autoDeleteDays ?? 0;
  const rowStyle = {
    display: 'flex',
    alignItems: 'center',
    gap: 8,
    padding: 10,
    border: solidLine(1, th.borderColor),
    borderRadius: th.borderRadius,
    background: th.panelBackground,
  };
  const save = () => props.onUpdateFolder(option.value, props.editingFolderNewName, props.editingFolderAutoDeleteDays);
  if (!editing) {
    return (
      <div style={rowStyle} data-folder={option.value}>
        <div style={{ flex: '1 1 auto', minWidth: 0 }}>
          <div style={{ fontSize: 14, fontWeight: 600, color: th.textPrimary }}>{option.label}</div>
          {days > 0 && <div style={{ fontSize: 11, color: mutedText(th) }}>{t('folders.auto_delete', { count: days })}</div>}
        </div>
        <IconButton
          theme={th}
          title={t('folders.edit')}
          aria-label={`${t('folders.edit')}: ${option.label}`}
          onClick={() => {
            props.setEditingFolderName(option.value);
            props.setEditingFolderNewName(option.value);
            props.setEditingFolderAutoDeleteDays(days);
          }}
        >
          <EditIcon />
        </IconButton>
        <IconButton
          theme={th}
          title={t('folders.delete')}
          aria-label={`${t('folders.delete')}: ${option.label}`}
          onClick={() => props.onDeleteFolder(option.value)}
        >
          <TrashIcon />
        </IconButton>
      </div>
    );
  }
  return (
    <div style={rowStyle} data-folder={option.value}>
      <RenameInput
        aria-label={t('folders.edit')}
        value={props.editingFolderNewName}
        onChange={(event) => props.setEditingFolderNewName(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') save();
          else if (isEscapeKey(event)) {
            // Ends the renaming only, the manager stays open.
            event.stopPropagation();
            props.setEditingFolderName('');
          }
        }}
        style={{ ...inputLook(th, 34), flex: '1 1 auto', minWidth: 0 }}
      />
      <DaysField th={th} value={props.editingFolderAutoDeleteDays} onChange={props.setEditingFolderAutoDeleteDays} height={34} />
      <PrimaryButton theme={th} onClick={save} style={{ whiteSpace: 'nowrap', padding: '0 12px', height: 34, minWidth: 0 }}>
        {t('actions.save')}
      </PrimaryButton>
      <IconButton theme={th} title={t('actions.cancel')} aria-label={t('actions.cancel')} onClick={() => props.setEditingFolderName('')}>
        <CloseIcon />
      </IconButton>
    </div>
  );
}

export function VirtualFolderManager(props) {
  const { isOpen, onClose, virtualFolders, accountLabel, theme } = props;
  const { t } = useTranslation();
  const th = drawingTheme(theme);
  const titleId = useId();

  if (!isOpen) return null;
  const accountFolders = (virtualFolders ?? []).filter((option) => option.scope === 'account');
  const blank = String(props.newFolderName ?? '').trim() === '';
  return (
    <DialogSurface
      backdrop={dimmedBackdrop(100, 16)}
      backdropTestId="folder-manager-backdrop"
      onOutsidePress={onClose}
      onEscape={onClose}
      focus="surface"
      titleId={titleId}
      style={{
        width: 600,
        maxWidth: '100%',
        maxHeight: '80vh',
        display: 'flex',
        flexDirection: 'column',
        background: th.panelBackground,
        borderRadius: th.borderRadius,
        border: '1px solid #e5e5e5',
        boxShadow: '0 20px 60px rgba(0,0,0,0.20)',
        overflow: 'hidden',
      }}
    >
      <div
        style={{
          display: 'flex',
          alignItems: 'center',
          gap: 8,
          padding: '12px 14px',
          background: th.panelHeaderBackground,
          color: th.panelHeaderText,
          borderBottom: solidLine(1, th.panelHeaderBorder),
        }}
      >
        <div style={{ flex: '1 1 auto' }}>
          <div id={titleId} style={{ fontWeight: 700 }}>
            {t('folders.manage_title')}
          </div>
          <div style={{ fontSize: 11, fontStyle: 'italic', fontWeight: 400, color: th.textSecondary }}>{t('folders.system_note')}</div>
        </div>
        <IconButton theme={th} title={t('actions.close')} aria-label={t('actions.close')} onClick={onClose}>
          <CloseIcon />
        </IconButton>
      </div>
      <div style={{ padding: 14, overflowY: 'auto', flex: '1 1 auto', minHeight: 0 }}>
        <div style={{ color: th.textSecondary, fontWeight: 600, marginBottom: 8 }}>
          {accountLabel ? `${accountLabel} ${t('folders.label_suffix')}` : t('folders.my_folders')}
        </div>
        {accountFolders.length === 0 ? (
          <div style={{ textAlign: 'center', padding: 20, color: mutedText(th) }}>{t('folders.empty')}</div>
        ) : (
          <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
            {accountFolders.map((option) => (
              <FolderRow key={option.value} option={option} props={props} th={th} />
            ))}
          </div>
        )}
      </div>
      <div style={{ padding: 14, borderTop: solidLine(1, th.panelHeaderBorder), display: 'flex', flexDirection: 'column', gap: 8 }}>
        <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
          <input
            type="text"
            aria-label={t('folders.new_placeholder')}
            placeholder={t('folders.new_placeholder')}
            value={props.newFolderName}
            onChange={(event) => props.setNewFolderName(event.target.value)}
            // Enter always asks, also with a blank name, which is then
            // refused with a status.
            onKeyDown={(event) => {
              if (event.key === 'Enter') props.onCreateFolder();
            }}
            style={{ ...inputLook(th, 40), flex: '1 1 auto', minWidth: 0 }}
          />
          <DaysField
            th={th}
            value={props.newFolderAutoDeleteDays}
            onChange={props.setNewFolderAutoDeleteDays}
            height={40}
            title={t('folders.auto_delete_title')}
          />
          <PrimaryButton
            theme={th}
            disabled={blank}
            onClick={props.onCreateFolder}
            style={{ display: 'inline-flex', alignItems: 'center', gap: 6, minWidth: 0, whiteSpace: 'nowrap' }}
          >
            <PlusIcon />
            {t('actions.create')}
          </PrimaryButton>
        </div>
        <div style={{ fontSize: 11, color: mutedText(th) }}>{t('folders.auto_delete_hint')}</div>
      </div>
    </DialogSurface>
  );
}
