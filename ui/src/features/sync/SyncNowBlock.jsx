// The "Sync Devices Now" block under the settings tabs: the button and the
// last text it left.
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../store/store.js';
import { RefreshIcon } from '../../controls/icons.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { drawingTheme } from '../../theme/drawingTheme.js';
import { syncDevicesNow } from './syncNow.js';

export function SyncNowBlock({ theme }) {
  const { t: text } = useTranslation();
  const store = useAppStore();
  const busy = useAppState((state) => state.syncBusy);
  const status = useAppState((state) => state.syncStatusText);
  const t = drawingTheme(theme);
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8, width: '100%' }}>
      <PrimaryButton
        theme={theme}
        disabled={busy}
        onClick={() => syncDevicesNow(store)}
        style={{
          width: '100%',
          height: 44,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'flex-start',
          gap: 10,
          fontWeight: 400,
        }}
      >
        <RefreshIcon />
        {text(busy ? 'actions.syncing' : 'actions.sync_now')}
      </PrimaryButton>
      {status !== '' && (
        <div data-testid="sync-status" aria-live="polite" style={{ fontSize: 13, color: t.textSecondary, opacity: 0.85, lineHeight: 1.4 }}>
          {status}
        </div>
      )}
    </div>
  );
}
