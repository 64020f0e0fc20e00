// Confirms the deletion of an account: Delete works only once the box is
// ticked. It names the account (`accountName`) when given. A press on the
// backdrop closes it.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { drawingTheme, solidLine } from '../theme/drawingTheme.js';
import { centringBackdrop, DialogSurface } from './surface.jsx';

export const ACCOUNT_DANGER_FALLBACK = '#b00020';

export function AccountDeleteConfirm({ isOpen, accountName, deleteConfirmChecked, onClose, onConfirmChange, onConfirmDelete, theme }) {
  const { t } = useTranslation();
  const titleId = useId();
  const boxId = useId();
  if (!isOpen) return null;
  const th = drawingTheme(theme);
  const danger = th.dangerColor ?? ACCOUNT_DANGER_FALLBACK;
  const ticked = deleteConfirmChecked === true;
  const footerButton = {
    height: 36,
    padding: '0 14px',
    fontSize: 14,
    border: solidLine(1, th.buttonBorder),
    borderRadius: th.borderRadius,
    cursor: 'pointer',
  };
  return (
    <DialogSurface
      backdrop={centringBackdrop('rgba(0,0,0,0.45)', 10000, { padding: 16 })}
      backdropTestId="account-delete-backdrop"
      onOutsidePress={() => onClose?.()}
      onEscape={() => onClose?.()}
      titleId={titleId}
      style={{
        width: 420,
        maxWidth: '100%',
        background: th.panelBackground,
        color: th.textPrimary,
        borderRadius: th.borderRadius,
        border: solidLine(1, th.borderColor),
        boxShadow: '0 20px 60px rgba(0,0,0,0.30)',
      }}
    >
      <div
        style={{
          padding: '12px 14px',
          borderBottom: solidLine(1, th.borderColor),
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'space-between',
        }}
      >
        <div id={titleId} style={{ fontWeight: 700, color: danger }}>
          {t('account.delete_title')}
        </div>
        <button
          type="button"
          title={t('actions.close')}
          onClick={() => onClose?.()}
          style={{ border: 'none', background: 'transparent', color: th.textPrimary, cursor: 'pointer' }}
        >
          ✖
        </button>
      </div>
      <div style={{ padding: 14 }}>
        {accountName ? (
          <p data-testid="account-delete-name" dir="auto" style={{ margin: '0 0 12px 0', fontWeight: 600, overflowWrap: 'anywhere' }}>
            {t('dialogs.account_named', { name: accountName })}
          </p>
        ) : null}
        <p style={{ margin: '0 0 12px 0' }}>{t('account.delete_confirm')}</p>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, margin: '12px 0', fontSize: 13 }}>
          <input
            id={boxId}
            type="checkbox"
            checked={ticked}
            onChange={(event) => onConfirmChange?.(event.target.checked)}
          />
          <label htmlFor={boxId}>{t('account.delete_checkbox')}</label>
        </div>
      </div>
      <div
        style={{
          padding: 14,
          borderTop: solidLine(1, th.borderColor),
          display: 'flex',
          justifyContent: 'flex-end',
          gap: 8,
        }}
      >
        <button
          type="button"
          onClick={() => onClose?.()}
          style={{ ...footerButton, background: th.buttonBackground, color: th.buttonText }}
        >
          {t('actions.cancel')}
        </button>
        <button
          type="button"
          disabled={!ticked}
          onClick={() => onConfirmDelete?.()}
          style={
            ticked
              ? { ...footerButton, background: danger, color: 'white' }
              : { ...footerButton, background: th.buttonBackground, color: th.buttonText, opacity: 0.6, cursor: 'not-allowed' }
          }
        >
          {t('actions.delete')}
        </button>
      </div>
    </DialogSurface>
  );
}
