// Pieces both compose windows draw: the hidden file input with its attach
// button, the attachment chips and the AI choices' icon.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { CloseIcon } from '../../controls/icons.jsx';
import { IconButton } from '../../controls/IconButton.jsx';
import { readableOn } from '../../theme/contrast.js';
import { drawingTheme } from '../../theme/drawingTheme.js';

export function AttachButton({ theme, addFiles }) {
  const { t } = useTranslation();
  const input = useRef(null);
  return (
    <>
      <input
        ref={input}
        type="file"
        multiple
        hidden
        aria-hidden="true"
        tabIndex={-1}
        data-testid="compose-file-input"
        onChange={(event) => {
          addFiles([...(event.target.files ?? [])]);
          event.target.value = '';
        }}
      />
      <IconButton theme={theme} title={t('actions.attach')} aria-label={t('actions.attach')} onClick={() => input.current?.click()}>
        📎
      </IconButton>
    </>
  );
}

export function AttachmentChips({ theme, attachments, removeAttachment, chipStyle, nameStyle, rowStyle }) {
  const { t } = useTranslation();
  const th = drawingTheme(theme);
  if (attachments.length === 0) return null;
  return (
    <ul aria-label={t('actions.attach')} style={{ display: 'flex', flexWrap: 'wrap', gap: 8, listStyle: 'none', margin: 0, ...rowStyle }}>
      {attachments.map((attachment, index) => (
        <li
          key={`${index}:${attachment.filename}`}
          style={{
            display: 'inline-flex',
            alignItems: 'center',
            gap: 6,
            background: th.headerBackground,
            borderRadius: th.borderRadius,
            ...chipStyle,
          }}
        >
          <span style={nameStyle}>{`📎 ${attachment.filename}`}</span>
          <IconButton
            theme={theme}
            title={t('mobile.remove_attachment')}
            aria-label={`${t('mobile.remove_attachment')} ${attachment.filename}`}
            onClick={() => removeAttachment(index)}
            style={{ width: 24, height: 24 }}
          >
            <CloseIcon />
          </IconButton>
        </li>
      ))}
    </ul>
  );
}

// The files of the last choice that did not fit, told inside the window
// in the theme's danger colour where it reads on the panel.
export function RefusedAttachments({ theme, names, style }) {
  const { t } = useTranslation();
  if (names.length === 0) return null;
  const th = drawingTheme(theme);
  const colour = readableOn(th.panelBackground, th.dangerColor, th.textPrimary);
  return (
    <div role="alert" data-testid="attachment-refused" style={{ color: colour, fontSize: 13, overflowWrap: 'anywhere', ...style }}>
      {t('email.attachment_refused', { names: names.join(', ') })}
    </div>
  );
}

const mibText = (bytes) => `${(bytes / (1024 * 1024)).toFixed(1).replace(/\.0$/, '')} MiB`;

// Attachments that pass the size the SMTP server announced, told inside
// the window before Send: such a message would be refused.
export function ServerLimitWarning({ theme, over, style }) {
  const { t } = useTranslation();
  if (!over) return null;
  const th = drawingTheme(theme);
  const colour = readableOn(th.panelBackground, th.dangerColor, th.textPrimary);
  return (
    <div role="alert" data-testid="attachments-over-server-limit" style={{ color: colour, fontSize: 13, overflowWrap: 'anywhere', ...style }}>
      {t('email.attachments_over_server_limit', { size: mibText(over.sent), limit: mibText(over.limit) })}
    </div>
  );
}

// The LayersIcon drawing as a background image in the given colour (a
// checked colour: the image is our own SVG text).
export function layersIconImage(colour) {
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="${colour ?? 'currentColor'}" ` +
    'stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M12 3l9 5-9 5-9-5z"/><path d="M3 13l9 5 9-5"/>' +
    '<path d="M3 17.5l9 5 9-5"/></svg>';
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
}

// The editor's look that both windows share.
export const EDITOR_FONT = 'system-ui, -apple-system, Segoe UI, Roboto, Arial';
export const editorBase = {
  border: '1px solid #ddd',
  borderRadius: 0,
  background: '#fff',
  color: '#000',
  padding: 12,
  fontFamily: EDITOR_FONT,
  boxSizing: 'border-box',
};
