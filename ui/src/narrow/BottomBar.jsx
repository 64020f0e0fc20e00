// The narrow layout's bottom bar: Mail (back to the list, keeping the shown
// message) and Compose.
import { useTranslation } from 'react-i18next';
import { solidLine } from '../theme/drawingTheme.js';
import { EnvelopeIcon, PencilSquareIcon } from './icons.jsx';

function BarButton({ label, colour, onClick, current, children }) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-current={current ? 'page' : undefined}
      style={{
        flex: '1 1 0',
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        gap: 2,
        border: 'none',
        background: 'transparent',
        color: colour,
        cursor: 'pointer',
      }}
    >
      {children}
      <span style={{ fontSize: 11, fontWeight: 500 }}>{label}</span>
    </button>
  );
}

export function BottomBar({ theme: th, view, onMail, onCompose }) {
  const { t } = useTranslation();
  return (
    <nav
      style={{
        height: 64,
        flex: '0 0 auto',
        display: 'flex',
        background: th.headerBackground,
        borderTop: solidLine(1, th.headerBorder),
      }}
    >
      <BarButton label={t('mobile.mail')} colour={view === 'list' ? th.accent : th.textSecondary} onClick={onMail} current={view === 'list'}>
        <EnvelopeIcon />
      </BarButton>
      <BarButton label={t('actions.compose')} colour={th.textSecondary} onClick={onCompose}>
        <PencilSquareIcon />
      </BarButton>
    </nav>
  );
}
