// The controls of the header bar that act on the ticked messages: Archive,
// Spam, Trash, Delete permanently (only in a trash-like or spam mailbox)
// and the More menu. Without a ticked message every control is dimmed and
// inert.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../../store/store.js';
import { ArchiveIcon, BlockIcon, TrashIcon } from '../../../controls/icons.jsx';
import { IconButton } from '../../../controls/IconButton.jsx';
import { drawingTheme, solidLine } from '../../../theme/drawingTheme.js';
import { allowsPermanentDelete, moveSelectedMessages, requestPermanentDelete, selectHasSelection } from './index.js';
import { disabledLook } from './looks.js';
import { MoreActionsMenu } from './MoreActionsMenu.jsx';

function MoveButton({ theme, kind, titleKey, icon, disabled }) {
  const { t } = useTranslation();
  const store = useAppStore();
  return (
    <IconButton
      theme={theme}
      title={t(titleKey)}
      aria-label={t(titleKey)}
      disabled={disabled}
      onClick={() => moveSelectedMessages(store, kind)}
      style={disabledLook(disabled)}
    >
      {icon}
    </IconButton>
  );
}

function PermanentDeleteButton({ theme, disabled }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const title = t('actions.delete_permanently');
  return (
    <IconButton
      theme={theme}
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={() => requestPermanentDelete(store)}
      style={{
        color: disabled ? '#333' : '#fff',
        background: disabled ? '#fff' : '#dc3545',
        border: solidLine(1, th.buttonBorder),
        borderRadius: th.borderRadius,
        fontWeight: 600,
        ...disabledLook(disabled),
      }}
      // The button keeps its own colours under the pointer.
      onMouseEnter={(event) => {
        event.currentTarget.style.background = disabled ? '#fff' : '#dc3545';
      }}
      onMouseDown={(event) => {
        event.currentTarget.style.background = disabled ? '#fff' : '#dc3545';
      }}
    >
      <TrashIcon />
    </IconButton>
  );
}

export const MessageToolbar = memo(function MessageToolbar({ theme }) {
  const disabled = !useAppState(selectHasSelection);
  const permanent = useAppState((state) => allowsPermanentDelete(state.selectedMailbox));
  return (
    <div role="toolbar" aria-label="Message actions" style={{ display: 'flex', flexWrap: 'wrap', gap: 8, alignItems: 'center' }}>
      <MoveButton theme={theme} kind="archive" titleKey="actions.archive" icon={<ArchiveIcon />} disabled={disabled} />
      <MoveButton theme={theme} kind="spam" titleKey="actions.spam" icon={<BlockIcon />} disabled={disabled} />
      <MoveButton theme={theme} kind="trash" titleKey="actions.trash" icon={<TrashIcon />} disabled={disabled} />
      {permanent && <PermanentDeleteButton theme={theme} disabled={disabled} />}
      <MoreActionsMenu theme={theme} disabled={disabled} />
    </div>
  );
});
