// The message view of the mail view's right pane: the open message's
// header block with its attachments, the sender buttons, the close button
// and the actions menu, then its body (the body viewer for HTML, the plain
// text otherwise, both under the security warning).
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../../store/store.js';
import { BuildingIcon, CloseIcon, PlusIcon, UserIcon } from '../../../controls/icons.jsx';
import { IconButton } from '../../../controls/IconButton.jsx';
import { drawingTheme, solidLine } from '../../../theme/drawingTheme.js';
import { formatMessageDate } from '../../../shared/dates.js';
import { closeMessage } from '../shared/index.js';
import { MessageBodyView, PlainBodyView } from '../viewer/index.js';
import { downloadAttachment, MESSAGE_ACTIONS, runMessageAction } from './actions.js';
import { attachmentLabel } from './rules.js';

const oneLine = { whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' };
const twoLines = { display: '-webkit-box', WebkitLineClamp: 2, WebkitBoxOrient: 'vertical', overflow: 'hidden' };

function HeaderLine({ label, value, lines }) {
  return (
    <div style={lines}>
      <strong>{label}</strong> <span dir="auto">{value ?? ''}</span>
    </div>
  );
}

function Attachments({ attachments }) {
  const store = useAppStore();
  if (!Array.isArray(attachments) || attachments.length === 0) return null;
  return (
    <div data-testid="attachments" style={{ marginTop: 10 }}>
      <div style={{ fontWeight: 600 }}>Attachments</div>
      {attachments.map((attachment, index) => (
        <div key={`${attachment?.partIndex ?? ''}-${index}`}>
          <button
            type="button"
            onClick={() => downloadAttachment(store, attachment?.partIndex, attachment?.filename)}
            style={{
              background: 'none',
              border: 'none',
              padding: 0,
              font: 'inherit',
              textAlign: 'left',
              color: '#0078d4',
              fontSize: 14,
              cursor: 'pointer',
            }}
          >
            {attachmentLabel(attachment)}
          </button>
        </div>
      ))}
    </div>
  );
}

export function MessageActionsMenu({ theme }) {
  const store = useAppStore();
  const t = drawingTheme(theme);
  // Controlled at the placeholder, so the select returns to "Actions"
  // after every choice.
  return (
    <select
      title="Email actions"
      aria-label="Email actions"
      value=""
      onChange={(event) => runMessageAction(store, event.target.value)}
      style={{
        height: 32,
        background: t.buttonBackground,
        color: t.buttonText,
        border: solidLine(1, t.buttonBorder),
        borderRadius: t.borderRadius,
        fontFamily: t.fontFamily,
        fontSize: t.fontSize,
      }}
    >
      <option value="" disabled>
        Actions
      </option>
      {MESSAGE_ACTIONS.map(([value, label]) => (
        <option key={value} value={value}>
          {label}
        </option>
      ))}
    </select>
  );
}

function SenderButtons({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const wide = { height: 40, width: 60, gap: 2 };
  const addContact = t('tooltips.add_sender_to_address_book');
  const addVendor = t('tooltips.add_sender_as_vendor');
  const close = t('actions.close');
  return (
    <div style={{ display: 'flex', gap: 6, justifyContent: 'flex-end' }}>
      <IconButton theme={theme} title={addContact} aria-label={addContact} style={wide} onClick={() => store.actions.addSenderToAddressBook(store)}>
        <PlusIcon />
        <UserIcon />
      </IconButton>
      <IconButton theme={theme} title={addVendor} aria-label={addVendor} style={wide} onClick={() => store.actions.addSenderAsVendor(store)}>
        <PlusIcon />
        <BuildingIcon />
      </IconButton>
      <IconButton theme={theme} title={close} aria-label={close} style={{ height: 40 }} onClick={() => closeMessage(store)}>
        <CloseIcon />
      </IconButton>
    </div>
  );
}

function MessageHeader({ theme, message }) {
  const t = drawingTheme(theme);
  const subject = String(message.subject ?? '');
  return (
    <div
      data-testid="message-header"
      style={{
        flex: '0 0 auto',
        display: 'grid',
        gridTemplateColumns: 'minmax(0, 1fr) auto',
        gap: 12,
        padding: '12px 14px',
        background: t.panelHeaderBackground,
        color: t.panelHeaderText,
        borderBottom: '1px solid #eee',
      }}
    >
      <div style={{ minWidth: 0, display: 'flex', flexDirection: 'column', gap: 4 }}>
        {/* Cut at the end of the subject in its own direction (the text
            inside has no dir of its own, which the line's would pass over). */}
        <div dir="auto" style={{ ...oneLine, fontWeight: 700 }}>
          <span>{subject === '' ? '(no subject)' : subject}</span>
        </div>
        <HeaderLine label="From:" value={message.from} lines={oneLine} />
        <HeaderLine label="To:" value={message.to} lines={twoLines} />
        <HeaderLine label="Cc:" value={message.cc} lines={twoLines} />
        <HeaderLine label="Date:" value={formatMessageDate(message.date)} />
        <Attachments attachments={message.attachments} />
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'flex-end', gap: 8 }}>
        <SenderButtons theme={theme} />
        <MessageActionsMenu theme={theme} />
      </div>
    </div>
  );
}

function MessageBody({ message, messageKey }) {
  const reasons = Array.isArray(message.security_reasons) ? message.security_reasons : [];
  if (message.has_html === true && typeof message.body_html === 'string' && message.body_html !== '') {
    return (
      <MessageBodyView
        key={messageKey}
        html={message.body_html}
        messageKey={messageKey}
        securityLevel={message.security_level}
        securityReasons={reasons}
      />
    );
  }
  // A plain-text body keeps the security warning an HTML one shows.
  return <PlainBodyView text={String(message.body ?? '')} securityLevel={message.security_level} securityReasons={reasons} />;
}

export const MessageView = memo(function MessageView({ theme }) {
  const { t } = useTranslation();
  const th = drawingTheme(theme);
  const message = useAppState((state) => state.openMessage);
  const messageKey = useAppState((state) => state.openMessageKey);
  if (!message || message.ok === false) {
    return (
      <div data-testid="message-view" style={{ padding: 14, color: th.textSecondary }}>
        {messageKey !== '' ? t('messages.loading') : t('messages.click_to_view')}
      </div>
    );
  }
  return (
    <div
      data-testid="message-view"
      style={{ flex: '1 1 auto', minHeight: 0, overflowY: 'auto', display: 'flex', flexDirection: 'column' }}
    >
      <MessageHeader theme={theme} message={message} />
      <div style={{ flex: '1 0 320px', minHeight: 0, display: 'flex', flexDirection: 'column', padding: 12 }}>
        <MessageBody message={message} messageKey={messageKey} />
      </div>
    </div>
  );
});
