// The edit and delete icon buttons of a settings list card, named for the
// entry they act on. Without `onDelete` only the edit button is drawn.
import { IconButton } from './IconButton.jsx';
import { EditIcon, TrashIcon } from './icons.jsx';

export function CardActions({ theme, name, editTitle, deleteTitle, onEdit, onDelete }) {
  return (
    <div style={{ display: 'flex', gap: 4, flex: '0 0 auto' }}>
      <IconButton theme={theme} title={editTitle} aria-label={`${editTitle}: ${name}`} onClick={onEdit}>
        <EditIcon />
      </IconButton>
      {onDelete && (
        <IconButton theme={theme} title={deleteTitle} aria-label={`${deleteTitle}: ${name}`} onClick={onDelete}>
          <TrashIcon />
        </IconButton>
      )}
    </div>
  );
}
