// One row of the message list: the tick cell and the sender, subject and
// date lines. It redraws only when its own values change. `colours` are
// the theme's row colours, or null for the fixed light rows.
import { memo } from 'react';
import { formatMessageDate } from '../../../shared/dates.js';
import { FIXED_ROW_BACKGROUNDS, rowKind } from './rowLooks.js';

const oneLine = { whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', lineHeight: '18px' };

export const MessageRow = memo(function MessageRow({ header, rowKey, index, id, ticked, open, ring, colours, onOpen, onTick }) {
  const from = header.from ? String(header.from) : '';
  const subject = header.subject ? String(header.subject) : '';
  const background = (colours ?? FIXED_ROW_BACKGROUNDS)[rowKind(open, header.seen)];
  // Unread mail is told by its weight: the row backgrounds of a seen and an
  // unseen message lie too close together to tell them apart by colour
  // alone (the dark preset's differ by 1.07:1). A read sender is drawn at
  // the regular weight, as fonts with only a regular and a bold face draw
  // every weight from 600 up as bold.
  const unread = !header.seen;
  return (
    <tr
      id={id}
      role="row"
      aria-rowindex={index + 1}
      aria-selected={ticked}
      data-key={rowKey}
      onClick={() => onOpen(index)}
      style={{
        background,
        color: colours?.text,
        borderBottom: `1px solid ${colours?.line ?? '#eee'}`,
        cursor: 'pointer',
        outline: ring ? '2px solid #2563eb' : undefined,
        outlineOffset: -2,
      }}
    >
      {/* A click in the tick cell never opens the message. */}
      <td role="gridcell" onClick={(event) => event.stopPropagation()} style={{ textAlign: 'center', verticalAlign: 'middle' }}>
        <input
          type="checkbox"
          tabIndex={-1}
          aria-label={`Select ${from || '(no from)'}: ${subject || '(no subject)'}`}
          checked={ticked}
          onChange={() => onTick(rowKey)}
        />
      </td>
      <td role="gridcell" style={{ padding: '6px 8px', overflow: 'hidden' }}>
        {/* Each line takes its text's direction (the texts inside have
            no dir of their own, which the line's would pass over), so a
            cut line is cut at the end of its text: at the left for
            right-to-left text. */}
        <div dir="auto" style={oneLine}>
          {header.flagged && <span aria-hidden="true">🚩 </span>}
          <span style={{ fontWeight: unread ? 700 : 400 }}>{from || '(no from)'}</span>
        </div>
        <div dir="auto" style={{ ...oneLine, fontWeight: unread ? 600 : 400, color: colours?.secondary ?? '#555' }}>
          <span>{subject || '(no subject)'}</span>
        </div>
        <div style={{ ...oneLine, fontSize: 12, lineHeight: '16px', color: colours?.secondary ?? '#888' }}>{formatMessageDate(header.date)}</div>
      </td>
    </tr>
  );
});
