// One row of the message list: the tick cell and the sender, subject and
// date lines. It redraws only when its own values change.
import { memo } from 'react';
import { formatMessageDate } from './index.js';

const ROW_COLOURS = { open: '#f1f5ff', seen: '#f9f9f9', unseen: '#fffff0' };
const oneLine = { whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', lineHeight: '18px' };

export const MessageRow = memo(function MessageRow({ header, rowKey, index, id, ticked, open, ring, onOpen, onTick }) {
  const from = header.from ? String(header.from) : '';
  const subject = header.subject ? String(header.subject) : '';
  const background = open ? ROW_COLOURS.open : header.seen ? ROW_COLOURS.seen : ROW_COLOURS.unseen;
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
        borderBottom: '1px solid #eee',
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
        <div style={oneLine}>
          {header.flagged && <span aria-hidden="true">🚩 </span>}
          <span style={{ fontWeight: 600 }}>{from || '(no from)'}</span>
        </div>
        <div style={{ ...oneLine, color: '#555' }}>{subject || '(no subject)'}</div>
        <div style={{ ...oneLine, fontSize: 12, lineHeight: '16px', color: '#888' }}>{formatMessageDate(header.date)}</div>
      </td>
    </tr>
  );
});
