// Block & Unsubscribe: the confirmation before the run and the result
// after it. Their backdrops do not react to clicks. Texts from mail or the
// back end are drawn as text.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { IconButton } from '../controls/IconButton.jsx';
import { CloseIcon } from '../controls/icons.jsx';
import { PrimaryButton } from '../controls/PrimaryButton.jsx';
import { drawingTheme, solidLine } from '../theme/drawingTheme.js';
import { centringBackdrop, DialogSurface } from './surface.jsx';

const backdrop = (padding) => centringBackdrop('rgba(0,0,0,0.4)', 200, { padding });

const dialogLook = (th) => ({
  background: th.panelBackground,
  border: solidLine(1, th.panelBorder),
  borderRadius: th.borderRadius,
  width: 480,
  maxWidth: '90vw',
  boxShadow: '0 20px 60px rgba(0,0,0,0.25)',
});

const messageBox = (th) => ({
  background: th.buttonBackground,
  color: th.buttonText,
  padding: '10px 14px',
  borderRadius: th.borderRadius,
  border: solidLine(1, th.buttonBorder),
  fontSize: 13,
});

const footer = (th) => ({
  display: 'flex',
  justifyContent: 'flex-end',
  gap: 8,
  paddingTop: 8,
  borderTop: solidLine(1, th.panelBorder),
});

const strongButton = (background) => ({ background, color: 'white', fontWeight: 600 });

export function BlockAndUnsubscribeConfirm({ isOpen, from, subject, onConfirm, onCancel, theme }) {
  const { t } = useTranslation();
  const titleId = useId();
  if (!isOpen) return null;
  const th = drawingTheme(theme);
  return (
    <DialogSurface backdrop={backdrop()} onEscape={() => onCancel?.()} titleId={titleId} style={dialogLook(th)}>
      <div
        style={{
          padding: '12px 14px',
          borderBottom: solidLine(1, th.panelBorder),
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'space-between',
        }}
      >
        <div id={titleId} style={{ fontWeight: 700, color: th.textPrimary }}>
          {t('unsubscribe.title')}
        </div>
        <IconButton theme={theme} title={t('actions.close')} aria-label={t('actions.close')} onClick={() => onCancel?.()}>
          <CloseIcon />
        </IconButton>
      </div>
      <div style={{ padding: 20, display: 'flex', flexDirection: 'column', gap: 16 }}>
        <div style={{ color: th.textPrimary, fontSize: 14 }}>{t('unsubscribe.this_will')}</div>
        <ul
          style={{
            margin: 0,
            paddingLeft: 20,
            display: 'flex',
            flexDirection: 'column',
            gap: 8,
            color: th.textSecondary,
            fontSize: 14,
          }}
        >
          <li>{t('unsubscribe.ai_find')}</li>
          <li>{t('unsubscribe.block_domain')}</li>
          <li>{t('unsubscribe.move_spam')}</li>
        </ul>
        <div style={messageBox(th)}>
          <div>
            <strong>{t('email.from')}:</strong> {from}
          </div>
          <div>
            <strong>{t('email.subject')}:</strong> {subject}
          </div>
        </div>
        <div style={footer(th)}>
          <PrimaryButton theme={theme} onClick={() => onCancel?.()}>
            {t('actions.cancel')}
          </PrimaryButton>
          <PrimaryButton theme={theme} onClick={() => onConfirm?.()} style={strongButton('#dc3545')}>
            {t('unsubscribe.confirm')}
          </PrimaryButton>
        </div>
      </div>
    </DialogSurface>
  );
}

export function UnsubscribeResult({ isOpen, message, unsubscribeUrl, onOpenUrl, onClose, theme }) {
  const { t } = useTranslation();
  const titleId = useId();
  if (!isOpen) return null;
  const th = drawingTheme(theme);
  const hasUrl = typeof unsubscribeUrl === 'string' && unsubscribeUrl !== '';
  return (
    <DialogSurface
      backdrop={backdrop(16)}
      onEscape={() => onClose?.()}
      titleId={titleId}
      style={{ ...dialogLook(th), padding: 20, display: 'flex', flexDirection: 'column', gap: 16 }}
    >
      <div id={titleId} style={{ color: th.textPrimary, fontWeight: 600, fontSize: 15 }}>
        {t('unsubscribe.result_title')}
      </div>
      <div
        data-testid="unsubscribe-result-message"
        style={{
          ...messageBox(th),
          whiteSpace: 'pre-wrap',
          wordBreak: 'break-all',
          overflowWrap: 'anywhere',
          overflowX: 'hidden',
        }}
      >
        {message}
      </div>
      <div style={{ ...footer(th), flexWrap: 'wrap' }}>
        <PrimaryButton theme={theme} onClick={() => onClose?.()}>
          {t('actions.close')}
        </PrimaryButton>
        {hasUrl && (
          <PrimaryButton theme={theme} onClick={() => onOpenUrl?.()} style={strongButton('#0066cc')}>
            {t('unsubscribe.open_link')}
          </PrimaryButton>
        )}
      </div>
    </DialogSurface>
  );
}
