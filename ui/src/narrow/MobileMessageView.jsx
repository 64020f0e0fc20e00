// The narrow message view: the header block (subject, sender, the date as
// received), the body (the body viewer for HTML, else the plain text, with
// the message's security warning above either, as on the desktop), and
// Reply, Archive and Delete. The body viewer stays while one message
// follows another, so it is keyed by the full message key (account,
// mailbox, UID): Load Images on one message never carries over to another
// of the same UID in another mailbox or account.
import { useTranslation } from 'react-i18next';
import { makeMessageKey } from '../features/mail/messageKey.js';
import { MessageBodyView, PLAIN_TEXT_DIRECTION, SecurityBanner } from '../features/mail/viewer/index.js';
import { readableOn } from '../theme/contrast.js';
import { solidLine } from '../theme/drawingTheme.js';

const SYSTEM_FONTS = '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif';

export function MobileMessageView({ theme: th, accountId, message, onReply, onArchive, onDelete }) {
  const { t } = useTranslation();
  const subject = String(message.subject ?? '');
  // The body area is white unless the theme's text would not read on it (a
  // dark theme): then it takes the theme's panel background.
  const bodyArea = readableOn(th.textSecondary, '#ffffff', th.panelBackground);
  const action = {
    flex: '1 1 0',
    border: 'none',
    padding: 12,
    fontSize: 15,
    fontWeight: 500,
    borderRadius: th.borderRadius,
    cursor: 'pointer',
  };
  return (
    <article style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0 }}>
      <header
        data-testid="mobile-message-header"
        style={{ padding: 16, background: th.panelBackground, borderBottom: solidLine(1, th.panelBorder), color: th.textSecondary }}
      >
        <h2 dir="auto" style={{ fontSize: 18, fontWeight: 600, overflowWrap: 'anywhere', wordBreak: 'break-all' }}>
          {subject === '' ? t('mobile.no_subject') : subject}
        </h2>
        <div style={{ fontSize: 14, marginTop: 6 }}>
          <strong>{t('email.from')}:</strong> <span dir="auto">{message.from}</span>
        </div>
        <div style={{ fontSize: 13, marginTop: 4 }}>{message.date}</div>
      </header>
      <div style={{ flex: '1 1 auto', minHeight: 0, background: bodyArea, display: 'flex', flexDirection: 'column' }}>
        {message.has_html === true ? (
          <MessageBodyView
            html={message.body_html}
            messageKey={makeMessageKey(accountId, message.mailbox, message.uid)}
            securityLevel={message.security_level}
            securityReasons={message.security_reasons}
          />
        ) : (
          <>
            <SecurityBanner level={message.security_level} reasons={message.security_reasons} />
            <div
              data-testid="plain-body"
              dir={PLAIN_TEXT_DIRECTION.dir}
              style={{
                ...PLAIN_TEXT_DIRECTION.style,
                flex: '1 1 auto',
                overflowY: 'auto',
                padding: 16,
                whiteSpace: 'pre-wrap',
                overflowWrap: 'anywhere',
                wordBreak: 'break-all',
                fontFamily: SYSTEM_FONTS,
                color: th.textSecondary,
              }}
            >
              {message.body}
            </div>
          </>
        )}
      </div>
      <div
        style={{
          display: 'flex',
          gap: 8,
          padding: 16,
          background: th.panelBackground,
          borderTop: solidLine(1, th.panelBorder),
        }}
      >
        <button type="button" onClick={onReply} style={{ ...action, background: th.buttonBackground, color: th.buttonText }}>
          {t('email.reply')}
        </button>
        <button type="button" onClick={onArchive} style={{ ...action, background: th.buttonBackground, color: th.buttonText }}>
          {t('actions.archive')}
        </button>
        <button type="button" onClick={onDelete} style={{ ...action, background: '#dc3545', color: '#fff' }}>
          {t('actions.delete')}
        </button>
      </div>
    </article>
  );
}
