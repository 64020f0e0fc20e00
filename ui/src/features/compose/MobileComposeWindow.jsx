// The compose window of the narrow layout: the same compose fields and
// handlers as the desktop window, with the Cc, Bcc and Reply-To fields
// behind a toggle, an AI menu, a capitals toggle and no formatting toolbar.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { CloseIcon } from '../../controls/icons.jsx';
import { IconButton } from '../../controls/IconButton.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import { capitaliseBeforeCaret, pasteInCapitals } from './capitals.js';
import { dimmedBackdrop } from '../../controls/backdrop.js';
import { DialogSurface } from '../../dialogs/surface.jsx';
import { AttachButton, AttachmentChips, editorBase, RefusedAttachments, ServerLimitWarning } from './ComposeParts.jsx';
import { aiChoicesShown } from './handlers.js';
import { MobileRecipientInput } from './RecipientInput.jsx';
import { AI_INSTRUCTION_PHRASES, useComposeWindow } from './useComposeWindow.js';

function AiMenu({ theme, improve }) {
  const { t } = useTranslation();
  const th = drawingTheme(theme);
  // The tool row scrolls sideways and would clip the menu, so it stands
  // fixed, 6 px under the button.
  const [place, setPlace] = useState(null);
  const open = place !== null;
  return (
    <div>
      <PrimaryButton
        theme={theme}
        aria-expanded={open}
        aria-haspopup="menu"
        onClick={(event) => {
          const rect = event.currentTarget.getBoundingClientRect();
          setPlace(open ? null : { top: rect.bottom + 6, left: rect.left });
        }}
      >
        {t('mobile.ai_assist')}
      </PrimaryButton>
      {open && (
        <div
          role="menu"
          style={{
            position: 'fixed',
            top: place.top,
            left: place.left,
            minWidth: 220,
            background: th.panelBackground,
            border: solidLine(1, th.panelBorder),
            borderRadius: th.borderRadius,
            boxShadow: '0 8px 24px rgba(0,0,0,0.18)',
            zIndex: 20,
          }}
        >
          {AI_INSTRUCTION_PHRASES.map(([key, instruction], index) => (
            <button
              key={key}
              type="button"
              role="menuitem"
              onClick={() => {
                setPlace(null);
                improve(instruction);
              }}
              style={{
                display: 'block',
                width: '100%',
                textAlign: 'left',
                padding: '10px 12px',
                fontSize: 14,
                background: 'transparent',
                color: th.textPrimary,
                border: 'none',
                borderBottom: index === AI_INSTRUCTION_PHRASES.length - 1 ? 'none' : solidLine(1, th.borderColor),
                cursor: 'pointer',
              }}
            >
              {t(key)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export function MobileComposeWindow({ theme }) {
  const { t } = useTranslation();
  const c = useComposeWindow();
  const [extraFields, setExtraFields] = useState(false);
  const [capitals, setCapitals] = useState(false);
  // Closing hides the extra fields and turns capitals off (the AI menu
  // closes with the window).
  useEffect(() => {
    if (c.isOpen) return;
    setExtraFields(false);
    setCapitals(false);
  }, [c.isOpen]);
  if (!c.isOpen) return null;
  const th = drawingTheme(theme);
  const { values, setters, store } = c;
  const blankTo = values.composeTo.trim() === '';
  const inputStyle = {
    height: 42,
    width: '100%',
    padding: '0 12px',
    background: th.inputBackground,
    color: th.inputText,
    fontFamily: th.fontFamily,
    fontSize: th.fontSize,
    border: solidLine(1, th.buttonBorder),
    borderRadius: th.borderRadius,
  };
  const sendButton = (style) => (
    <PrimaryButton theme={theme} disabled={blankTo || c.sending} onClick={c.send} style={{ fontWeight: 600, ...style }}>
      {t('actions.send')}
    </PrimaryButton>
  );
  const address = (field, key) => (
    <MobileRecipientInput
      value={values[field]}
      onChange={setters[field]}
      placeholder={t(key)}
      contacts={c.suggestions}
      theme={theme}
      inputStyle={inputStyle}
    />
  );
  const plainField = (field, key) => (
    <input
      type="text"
      dir="auto"
      aria-label={t(key)}
      value={values[field]}
      placeholder={t(key)}
      onChange={(event) => setters[field](event.target.value)}
      style={inputStyle}
    />
  );
  const copyHtml = (editor) => store.set({ composeHtml: editor.innerHTML });
  return (
    <DialogSurface
      backdrop={dimmedBackdrop(1000, 8)}
      backdropTestId="mobile-compose-overlay"
      onOutsidePress={c.onOutsidePress}
      onEscape={c.onClose}
      outsidePress="pointerdown"
      tabIndex={null}
      aria-label={t('mobile.new_message')}
      style={{
        width: '100%',
        height: '100%',
        maxWidth: 720,
        background: th.panelBackground,
        borderRadius: th.borderRadius,
        boxShadow: '0 20px 60px rgba(0,0,0,0.25)',
        display: 'flex',
        flexDirection: 'column',
        overflow: 'hidden',
        fontFamily: th.fontFamily,
      }}
    >
      <div
        style={{
          height: 56,
          padding: '0 10px',
          display: 'flex',
          alignItems: 'center',
          gap: 8,
          background: th.headerBackground,
          color: th.headerText,
          borderBottom: solidLine(1, th.headerBorder),
        }}
      >
        <strong style={{ fontSize: 16, flex: '1 1 auto' }}>{t('mobile.new_message')}</strong>
        {sendButton({ minWidth: 72, padding: '0 14px' })}
        <IconButton theme={theme} title={t('actions.close')} aria-label={t('actions.close')} onClick={c.onClose}>
          <CloseIcon />
        </IconButton>
      </div>
      <div style={{ padding: 12, display: 'flex', flexDirection: 'column', gap: 10, borderBottom: solidLine(1, th.borderColor) }}>
        {address('composeTo', 'email.to')}
        {plainField('composeSubject', 'email.subject')}
        <button
          type="button"
          aria-expanded={extraFields}
          onClick={() => setExtraFields(!extraFields)}
          style={{ border: 'none', background: 'transparent', color: th.textSecondary, fontSize: 14, textAlign: 'left', cursor: 'pointer' }}
        >
          {t(extraFields ? 'mobile.hide_extra_fields' : 'mobile.add_extra_fields')}
        </button>
        {extraFields && (
          <>
            {address('composeCc', 'email.cc')}
            {address('composeBcc', 'email.bcc')}
            {plainField('composeReplyTo', 'email.reply_to')}
          </>
        )}
      </div>
      <div style={{ padding: 8, display: 'flex', gap: 8, alignItems: 'center', borderBottom: solidLine(1, th.borderColor), overflowX: 'auto' }}>
        <AttachButton theme={theme} addFiles={c.addFiles} />
        <PrimaryButton theme={theme} active={capitals} aria-pressed={capitals} onClick={() => setCapitals(!capitals)} style={{ minWidth: 64 }}>
          {t(capitals ? 'mobile.caps_on' : 'mobile.caps_off')}
        </PrimaryButton>
        {aiChoicesShown(c.aiSettings) && <AiMenu theme={theme} improve={c.improve} />}
      </div>
      <RefusedAttachments theme={theme} names={c.refusedAttachments} style={{ padding: '10px 12px 0' }} />
      <ServerLimitWarning theme={theme} over={c.overServerLimit} style={{ padding: '10px 12px 0' }} />
      <AttachmentChips
        theme={theme}
        attachments={c.attachments}
        removeAttachment={c.removeAttachment}
        rowStyle={{ padding: '10px 12px 0' }}
        chipStyle={{ padding: '6px 10px' }}
        nameStyle={{ maxWidth: 180, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}
      />
      <div style={{ padding: 12, flex: '1 1 auto', minHeight: 0, display: 'flex' }}>
        <div
          ref={c.editorRef}
          role="textbox"
          aria-multiline="true"
          aria-label={t('email.body')}
          contentEditable
          suppressContentEditableWarning
          data-testid="compose-editor"
          onInput={(event) => {
            if (capitals) capitaliseBeforeCaret();
            copyHtml(event.currentTarget);
          }}
          onPaste={(event) => {
            if (!capitals) return;
            event.preventDefault();
            pasteInCapitals(event.clipboardData?.getData('text/plain') ?? '');
            copyHtml(event.currentTarget);
          }}
          style={{ ...editorBase, flex: '1 1 auto', overflow: 'auto', fontSize: 16, lineHeight: 1.6 }}
        />
      </div>
      <div style={{ padding: 12, borderTop: solidLine(1, th.borderColor), display: 'flex', justifyContent: 'space-between' }}>
        <PrimaryButton theme={theme} onClick={c.onClose}>
          {t('actions.cancel')}
        </PrimaryButton>
        {sendButton()}
      </div>
    </DialogSurface>
  );
}
