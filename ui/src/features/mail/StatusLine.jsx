// The status line at the foot of the message list: the one-line status, the
// last flag or move result under it, and the number of ticked messages. It
// alone redraws when the status changes.
import { useTranslation } from 'react-i18next';
import { useAppState } from '../../store/store.js';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import { selectedUidsOf } from './messageKey.js';

export function StatusLine({ theme }) {
  const { t } = useTranslation();
  const th = drawingTheme(theme);
  const statusText = useAppState((state) => state.statusText);
  const actionMessage = useAppState((state) => state.lastActionResult?.message);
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
      </div>
      <div style={{ fontSize: 12, color: th.textSecondary }}>Selected: {selectedCount}</div>
    </div>
  );
}
