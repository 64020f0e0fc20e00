// The two confirmations of message deletion: moving one message to the
// Trash, and deleting the selected messages for good. Their backdrops do
// not react to clicks.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { drawingTheme, solidLine } from '../theme/drawingTheme.js';
import { lightThemeDefaults } from '../theme/theme.js';
import { centringBackdrop, DialogSurface } from './surface.jsx';

export const BULK_DANGER_FALLBACK = '#dc3545';

function ConfirmBox({ th, titleId, boxWidth, onCancel, children }) {
  return (
    <DialogSurface
      backdrop={centringBackdrop('rgba(0,0,0,0.5)', 10000)}
      onEscape={() => onCancel?.()}
      titleId={titleId}
      style={{
        background: th.panelBackground,
        color: th.textPrimary,
        padding: 24,
        borderRadius: th.borderRadius,
        width: boxWidth,
        maxWidth: 400,
        border: solidLine(1, th.borderColor),
        boxShadow: '0 8px 20px rgba(0,0,0,0.25)',
      }}
    >
      {children}
    </DialogSurface>
  );
}

const buttonRow = { display: 'flex', justifyContent: 'flex-end', gap: 12 };

const buttonShape = (th) => ({
  padding: '8px 16px',
  border: solidLine(1, th.buttonBorder),
  borderRadius: th.borderRadius,
  cursor: 'pointer',
});

export function MessageDeleteConfirm({ isOpen, messageSubject, messageFrom, onConfirm, onCancel, theme }) {
  const { t } = useTranslation();
  const titleId = useId();
  if (!isOpen) return null;
  const th = drawingTheme(theme ?? lightThemeDefaults);
  const subject = typeof messageSubject === 'string' ? messageSubject : '';
  const from = typeof messageFrom === 'string' && messageFrom !== '' ? messageFrom : '(unknown)';
  return (
    <ConfirmBox th={th} titleId={titleId} onCancel={onCancel}>
      <h3 id={titleId} style={{ marginTop: 0, marginBottom: 16 }}>
        {t('actions.trash')}?
      </h3>
      {subject !== '' && (
        <p style={{ marginTop: 0, marginBottom: 24 }}>
          <strong>{t('email.subject')}:</strong> {subject}
          <br />
          <strong>{t('mobile.from')}:</strong> {from}
        </p>
      )}
      <div style={buttonRow}>
        <button
          type="button"
          onClick={() => onCancel?.()}
          style={{ ...buttonShape(th), background: 'white', color: 'black' }}
        >
          {t('actions.cancel')}
        </button>
        <button
          type="button"
          onClick={() => onConfirm?.()}
          style={{ ...buttonShape(th), background: th.buttonBackground, color: th.buttonText }}
        >
          {t('actions.delete')}
        </button>
      </div>
    </ConfirmBox>
  );
}

export function BulkPermanentDeleteConfirm({ isOpen, messageCount, onConfirm, onCancel, theme }) {
  const { t } = useTranslation();
  const titleId = useId();
  if (!isOpen) return null;
  const th = drawingTheme(theme);
  const danger = th.dangerColor ?? BULK_DANGER_FALLBACK;
  return (
    <ConfirmBox th={th} titleId={titleId} boxWidth="100%" onCancel={onCancel}>
      <h3 id={titleId} style={{ marginTop: 0, marginBottom: 16, color: danger }}>
        ⚠️ {t('delete.permanent_title')}
      </h3>
      <p style={{ marginTop: 0, marginBottom: 24 }}>
        {t('delete.permanent_message', { count: messageCount })}
        <br />
        <br />
        <strong>{t('delete.cannot_be_undone')}</strong>
      </p>
      <div style={buttonRow}>
        <button
          type="button"
          onClick={() => onCancel?.()}
          style={{ ...buttonShape(th), background: th.buttonBackground, color: th.buttonText }}
        >
          {t('actions.cancel')}
        </button>
        <button
          type="button"
          onClick={() => onConfirm?.()}
          style={{ ...buttonShape(th), border: 'none', background: danger, color: 'white' }}
        >
          {t('delete.permanent_button')}
        </button>
      </div>
    </ConfirmBox>
  );
}
