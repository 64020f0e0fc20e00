// The status line at the foot of the message list: the one-line status, the
// last flag or move result under it (with each failed message's reason) until
// the next status, and the number of ticked messages. It
// alone redraws when the status changes.
import { useTranslation } from 'react-i18next';
import { useAppState } from '../../store/store.js';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import { selectedUidsOf } from './messageKey.js';

export function StatusLine({ theme }) {
  const { t } = useTranslation();
  const th = drawingTheme(theme);
  const statusText = useAppState((state) => state.statusText);
  // The result stands only while the status set with it does.
  const action = useAppState((state) => (state.statusText === state.lastActionStatus ? state.lastActionResult : null));
  const actionMessage = action?.message;
  const failedRows = Array.isArray(action?.rows) ? action.rows.filter((row) => row?.action === 'error') : [];
  const selectedCount = useAppState((state) => selectedUidsOf(state.selectedKeys).length);
  return (
    <div
      data-testid="status-line"
      style={{
        borderTop: solidLine(1, th.headerBorder),
        display: 'flex',
        justifyContent: 'space-between',
        flexWrap: 'wrap',
        gap: 8,
        padding: '6px 12px',
        flex: '0 0 auto',
      }}
    >
      <div style={{ fontSize: 12, color: th.textSecondary, minWidth: 0 }}>
        <div role="status">
          {t('common.status')}: {statusText}
        </div>
        {typeof actionMessage === 'string' && actionMessage !== '' && <div>{actionMessage}</div>}
        {failedRows.map((row, index) => (
          <div key={index} data-testid="action-row-error">
            UID {String(row.uid)}: {String(row.detail ?? '')}
          </div>
        ))}
      </div>
      <div style={{ fontSize: 12, color: th.textSecondary }}>Selected: {selectedCount}</div>
    </div>
  );
}
