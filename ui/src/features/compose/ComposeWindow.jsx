// The desktop compose window: address fields with suggestions, subject,
// the formatting toolbar, the editor, attachments, the AI choices, Cancel
// and Send. It shows the compose fields of the store; the starters open it.
import { useCallback, useId, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { CloseIcon } from '../../controls/icons.jsx';
import { IconButton } from '../../controls/IconButton.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { useAppState } from '../../store/store.js';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import { SELECT_ARROW } from '../../theme/styleSheet.js';
import { dimmedBackdrop } from '../../controls/backdrop.js';
import { DialogSurface } from '../../dialogs/surface.jsx';
import { AttachButton, AttachmentChips, EDITOR_FONT, editorBase, layersIconImage, RefusedAttachments, ServerLimitWarning } from './ComposeParts.jsx';
import { aiChoicesShown, checkFormatting, execCmd, isInsertableLink } from './handlers.js';
import { breakLinesAsElements } from './lineBreaks.js';
import { composeInputStyle, labelStyle, RecipientInput } from './RecipientInput.jsx';
import { AI_INSTRUCTION_PHRASES, useComposeWindow } from './useComposeWindow.js';
import { askText } from '../../dialogs/PageDialogs.jsx';

export const FORMAT_CHECK_DELAY_MS = 50;

function selectLook(theme) {
  const t = drawingTheme(theme);
  return {
    height: 40,
    border: solidLine(1, t.buttonBorder),
    borderRadius: t.borderRadius,
    background: t.buttonBackground,
    color: t.buttonText,
    fontFamily: t.fontFamily,
    fontSize: t.fontSize,
    cursor: 'pointer',
  };
}

// The toolbar keeps the editor's selection: its buttons take no focus on a
// press, and a control that must take the focus (the selects, the link
// prompt) gives the editor back the range it had.
function useEditorFocus(store) {
  const range = useRef(null);
  const remember = () => {
    const editor = store.refs.composeEditorRef;
    const selection = document.getSelection();
    if (editor && selection && selection.rangeCount > 0 && editor.contains(selection.getRangeAt(0).commonAncestorContainer)) {
      range.current = selection.getRangeAt(0).cloneRange();
    }
  };
  const focusEditor = () => {
    const editor = store.refs.composeEditorRef;
    if (!editor) return;
    editor.focus();
    const selection = document.getSelection();
    if (range.current && selection && editor.contains(range.current.commonAncestorContainer)) {
      selection.removeAllRanges();
      selection.addRange(range.current);
    }
  };
  return { remember, focusEditor };
}

function Toolbar({ store, theme, addFiles, improve, showAi }) {
  const { t } = useTranslation();
  const th = drawingTheme(theme);
  const formats = useAppState((state) => state.activeFormats);
  const { remember, focusEditor } = useEditorFocus(store);
  const run = (command, value) => {
    focusEditor();
    execCmd(command, value);
    setTimeout(() => checkFormatting(store), FORMAT_CHECK_DELAY_MS);
  };
  const keep = (event) => event.preventDefault();
  const formatButton = (name, command, active, label) => (
    <IconButton
      theme={theme}
      title={name}
      aria-label={name}
      aria-pressed={active}
      active={active}
      onMouseDown={keep}
      onClick={() => run(command)}
    >
      {label}
    </IconButton>
  );
  return (
    <div role="toolbar" aria-label={t('email.body')} style={{ display: 'flex', flexWrap: 'wrap', gap: 8, alignItems: 'center' }}>
      {formatButton('Bold', 'bold', formats.bold, <b>B</b>)}
      {formatButton('Italic', 'italic', formats.italic, <i>I</i>)}
      {formatButton('Underline', 'underline', formats.underline, <u>U</u>)}
      {formatButton('Bulleted list', 'insertUnorderedList', formats.unorderedList, '•')}
      {formatButton('Numbered list', 'insertOrderedList', formats.orderedList, '1.')}
      <PrimaryButton
        theme={theme}
        onMouseDown={keep}
        onClick={async () => {
          remember();
          const url = ((await askText({ title: 'email.link_url_prompt' })) ?? '').trim();
          if (url === '' || !isInsertableLink(url)) {
            focusEditor();
            return;
          }
          run('createLink', url);
        }}
      >
        {`🔗 ${t('email.insert_link')}`}
      </PrimaryButton>
      <select
        aria-label={t('email.align')}
        value=""
        onMouseDown={remember}
        onFocus={remember}
        onChange={(event) => {
          const command = { left: 'justifyLeft', center: 'justifyCenter', right: 'justifyRight', justify: 'justifyFull' }[event.target.value];
          if (command) run(command);
        }}
        style={{ ...selectLook(theme), padding: '0 10px' }}
      >
        <option value="" disabled>{`≡ ${t('email.align')}`}</option>
        <option value="left">{`← ${t('email.align_left')}`}</option>
        <option value="center">{`↔ ${t('email.align_center')}`}</option>
        <option value="right">{`→ ${t('email.align_right')}`}</option>
        <option value="justify">{`↔ ${t('email.align_justify')}`}</option>
      </select>
      <IconButton
        theme={theme}
        title={t('email.remove_formatting')}
        aria-label={t('email.remove_formatting')}
        onMouseDown={keep}
        onClick={() => run('removeFormat')}
      >
        <CloseIcon />
      </IconButton>
      <AttachButton theme={theme} addFiles={addFiles} />
      {showAi && (
        <>
          <span aria-hidden="true" style={{ width: 1, height: 40, background: '#ddd', margin: '0 4px' }} />
          <select
            aria-label={t('mobile.ai_assist')}
            // Its icon and the arrow share the background.
            data-own-arrow
            value=""
            onChange={(event) => {
              if (event.target.value !== '') improve(event.target.value);
            }}
            style={{
              ...selectLook(theme),
              paddingLeft: 32,
              paddingRight: SELECT_ARROW.room,
              backgroundImage: `${layersIconImage(th.buttonText)}, ${SELECT_ARROW.image}`,
              backgroundRepeat: 'no-repeat',
              backgroundSize: `18px 18px, ${SELECT_ARROW.size}`,
              backgroundPosition: `8px center, ${SELECT_ARROW.position}`,
            }}
          >
            <option value="" disabled>
              {t('mobile.ai_assist')}
            </option>
            {AI_INSTRUCTION_PHRASES.map(([key, instruction]) => (
              <option key={key} value={instruction}>
                {t(key)}
              </option>
            ))}
          </select>
        </>
      )}
    </div>
  );
}

function Row({ label, htmlFor, children, theme, top = false }) {
  return (
    <div style={{ display: 'flex', gap: 10, alignItems: top ? 'flex-start' : 'center' }}>
      <label htmlFor={htmlFor} style={{ ...labelStyle(theme), paddingTop: top ? 8 : 0 }}>
        {label}
      </label>
      <div style={{ flex: '1 1 auto', minWidth: 0, display: 'flex', flexDirection: 'column', gap: 8 }}>{children}</div>
    </div>
  );
}

export function ComposeWindow({ theme }) {
  const { t } = useTranslation();
  const c = useComposeWindow();
  const titleId = useId();
  const ids = { replyTo: useId(), subject: useId(), body: useId() };
  const { editorRef: storeEditor } = c;
  const stopLineBreaks = useRef(null);
  const editorRef = useCallback(
    (element) => {
      storeEditor(element);
      stopLineBreaks.current?.();
      stopLineBreaks.current = element ? breakLinesAsElements(element) : null;
    },
    [storeEditor],
  );
  if (!c.isOpen) return null;
  const th = drawingTheme(theme);
  const { values, setters, store } = c;
  const plainInput = { ...composeInputStyle(theme), width: '100%' };
  const blankTo = values.composeTo.trim() === '';
  const checkSoon = () => checkFormatting(store);
  const address = (field, key, placeholder) => (
    <RecipientInput
      label={`${t(key)}:`}
      value={values[field]}
      onChange={setters[field]}
      placeholder={t(placeholder)}
      contacts={c.suggestions}
      theme={theme}
    />
  );
  const plainRow = (field, key, placeholder, id) => (
    <Row label={`${t(key)}:`} htmlFor={id} theme={theme}>
      <input
        id={id}
        type="text"
        dir="auto"
        value={values[field]}
        placeholder={t(placeholder)}
        onChange={(event) => setters[field](event.target.value)}
        style={plainInput}
      />
    </Row>
  );
  return (
    <DialogSurface
      backdrop={dimmedBackdrop(100, 16)}
      backdropTestId="compose-backdrop"
      onOutsidePress={c.onOutsidePress}
      onEscape={c.onClose}
      keepPresses
      tabIndex={null}
      titleId={titleId}
      style={{
        width: 'min(980px, 95vw)',
        height: 'min(720px, 85vh)',
        minWidth: 520,
        minHeight: 420,
        maxWidth: '95vw',
        maxHeight: '90vh',
        resize: 'both',
        overflow: 'hidden',
        background: th.panelBackground,
        borderRadius: th.borderRadius,
        border: '1px solid #e5e5e5',
        boxShadow: '0 20px 60px rgba(0,0,0,0.20)',
        display: 'flex',
        flexDirection: 'column',
        fontFamily: th.fontFamily,
        fontSize: th.fontSize,
      }}
    >
      <div
        style={{
          padding: '12px 14px',
          background: th.headerBackground,
          color: th.headerText,
          borderBottom: solidLine(1, th.buttonBorder),
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'space-between',
        }}
      >
        <strong id={titleId}>{t('mobile.new_message')}</strong>
        <IconButton theme={theme} title={t('actions.close')} aria-label={t('actions.close')} onClick={c.onClose}>
          ✖
        </IconButton>
      </div>
      <div style={{ padding: 14, display: 'flex', flexDirection: 'column', gap: 10, flex: '1 1 auto', overflowY: 'auto', minHeight: 0 }}>
        {address('composeTo', 'email.to', 'email.placeholders.recipient')}
        {address('composeCc', 'email.cc', 'email.placeholders.cc')}
        {address('composeBcc', 'email.bcc', 'email.placeholders.bcc')}
        {plainRow('composeReplyTo', 'email.reply_to', 'email.placeholders.reply_to', ids.replyTo)}
        {plainRow('composeSubject', 'email.subject', 'email.placeholders.subject', ids.subject)}
        <Row label={`${t('email.body')}:`} htmlFor={ids.body} theme={theme} top>
          <Toolbar
            store={store}
            theme={theme}
            addFiles={c.addFiles}
            improve={c.improve}
            showAi={aiChoicesShown(c.aiSettings)}
          />
          <RefusedAttachments theme={theme} names={c.refusedAttachments} />
          <ServerLimitWarning theme={theme} over={c.overServerLimit} />
          <div
            id={ids.body}
            ref={editorRef}
            role="textbox"
            aria-multiline="true"
            aria-label={t('email.body')}
            contentEditable
            suppressContentEditableWarning
            data-testid="compose-editor"
            onInput={c.onEditorInput}
            onMouseUp={checkSoon}
            onKeyUp={checkSoon}
            onFocus={checkSoon}
            style={{
              ...editorBase,
              height: '100%',
              minHeight: 260,
              overflowY: 'auto',
              overflowX: 'hidden',
              whiteSpace: 'pre-wrap',
              overflowWrap: 'break-word',
              wordBreak: 'break-word',
              fontFamily: EDITOR_FONT,
              fontSize: 14,
              lineHeight: '22px',
            }}
          />
          <AttachmentChips
            theme={theme}
            attachments={c.attachments}
            removeAttachment={c.removeAttachment}
            rowStyle={{ marginTop: 4 }}
            chipStyle={{ padding: '4px 10px', fontSize: 13 }}
          />
        </Row>
      </div>
      <div style={{ padding: 14, borderTop: '1px solid #eee', display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
        <PrimaryButton theme={theme} onClick={c.onClose}>
          {t('actions.cancel')}
        </PrimaryButton>
        <PrimaryButton theme={theme} disabled={blankTo || c.sending} onClick={c.send} style={{ fontWeight: 600 }}>
          {t('actions.send')}
        </PrimaryButton>
      </div>
    </DialogSurface>
  );
}
