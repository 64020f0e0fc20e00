// The account editor in the settings detail pane: the working copy of one
// account (incoming and outgoing servers, label, name, signature), the two
// connection tests and Save. Nothing is stored before Save.
import { memo, useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../store/store.js';
import { IconButton } from '../../controls/IconButton.jsx';
import { CloseIcon } from '../../controls/icons.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { panelHeaderStyle, panelTitleStyle } from '../../controls/panelLooks.js';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import {
  DEFAULT_IMAP_PORT,
  DEFAULT_SMTP_PORT,
  canSaveAccount,
  closeAccountEditor,
  portFromText,
  saveAccount,
  testImapLogin,
  testResultColour,
  testSmtpLogin,
  updateAccountForm,
} from './handlers.js';

const USERNAME_EXAMPLE = 'you@example.com';

function inputLook(th) {
  return {
    height: 34,
    paddingLeft: 10,
    background: th.inputBackground,
    color: th.inputText,
    fontFamily: th.fontFamily,
    fontSize: th.fontSize,
    cursor: 'text',
    width: '100%',
    boxSizing: 'border-box',
    minWidth: 0,
  };
}

const ruled = (th) => ({ marginTop: 10, paddingTop: 10, borderTop: solidLine(1, th.headerBorder) });

// A row: the label column and the control.
function Row({ th, label, htmlFor, alignTop = false, style, children, role, labelId }) {
  return (
    <div
      role={role}
      aria-labelledby={role ? labelId : undefined}
      style={{
        display: 'grid',
        gridTemplateColumns: '140px 1fr',
        gap: 10,
        alignItems: alignTop ? 'start' : 'center',
        ...style,
      }}
    >
      <label
        id={labelId}
        htmlFor={htmlFor}
        style={{ color: th.textSecondary, paddingTop: alignTop ? 8 : undefined }}
      >
        {label}
      </label>
      {children}
    </div>
  );
}

function TextRow({ th, label, value, onChange, type = 'text', placeholder, autoComplete }) {
  const id = useId();
  return (
    <Row th={th} label={label} htmlFor={id}>
      <input
        id={id}
        type={type}
        value={value}
        placeholder={placeholder}
        autoComplete={autoComplete}
        spellCheck={false}
        onChange={(event) => onChange(event.target.value)}
        style={inputLook(th)}
      />
    </Row>
  );
}

// Shows the stored number; while the typed text is no number it shows that
// text, so the user sees what to correct.
function PortRow({ th, label, value, fallback, onChange }) {
  const id = useId();
  const [typed, setTyped] = useState('');
  const shown = Number.isFinite(value) ? String(value) : typed;
  return (
    <Row th={th} label={label} htmlFor={id}>
      <input
        id={id}
        type="text"
        inputMode="numeric"
        value={shown}
        onChange={(event) => {
          setTyped(event.target.value);
          onChange(portFromText(event.target.value, fallback));
        }}
        style={inputLook(th)}
      />
    </Row>
  );
}

function TlsRow({ th, t, checked, onChange }) {
  return (
    <Row th={th} label={t('settings.account.tls')}>
      <label
        style={{ display: 'flex', alignItems: 'center', gap: 6, padding: '0 10px', color: th.textSecondary }}
      >
        <input type="checkbox" checked={checked === true} onChange={(event) => onChange(event.target.checked)} />
        {t('settings.account.use_tls')}
      </label>
    </Row>
  );
}

function Section({ th, title, children }) {
  const id = useId();
  return (
    <div role="group" aria-labelledby={id} style={{ display: 'grid', gap: 10 }}>
      <div id={id} style={{ ...ruled(th), fontWeight: 700, color: th.textSecondary }}>
        {title}
      </div>
      {children}
    </div>
  );
}

function ServerSection({ th, t, title, form, mode, keys, fallbackPort, set }) {
  const editing = mode === 'edit';
  return (
    <Section th={th} title={title}>
      <TextRow th={th} label={t('settings.account.host')} value={form[keys.host]} onChange={(v) => set({ [keys.host]: v })} />
      <PortRow
        th={th}
        label={t('settings.account.port')}
        value={form[keys.port]}
        fallback={fallbackPort}
        onChange={(v) => set({ [keys.port]: v })}
      />
      <TextRow
        th={th}
        label={t('settings.account.username')}
        value={form[keys.username]}
        placeholder={USERNAME_EXAMPLE}
        onChange={(v) => set({ [keys.username]: v })}
      />
      <TextRow
        th={th}
        type="password"
        autoComplete="new-password"
        label={
          <>
            {t('settings.account.password')}
            {editing && (
              <>
                {' '}
                <span style={{ fontSize: 11, color: th.textSecondary }}>{t('settings.account.leave_blank_to_keep')}</span>
              </>
            )}
          </>
        }
        value={form[keys.password]}
        placeholder={editing ? t('settings.placeholders.unchanged') : undefined}
        onChange={(v) => set({ [keys.password]: v })}
      />
      <TlsRow th={th} t={t} checked={form[keys.useTls]} onChange={(v) => set({ [keys.useTls]: v })} />
    </Section>
  );
}

const IMAP_KEYS = { host: 'host', port: 'port', username: 'username', password: 'password', useTls: 'useTls' };
const SMTP_KEYS = {
  host: 'smtpHost',
  port: 'smtpPort',
  username: 'smtpUsername',
  password: 'smtpPassword',
  useTls: 'smtpUseTls',
};

// A test's answer is brought into view as it comes: the button may stand
// at the panel's lower edge, and the answer wrap below it.
function TestRow({ th, theme, label, result, onTest, style }) {
  const labelId = useId();
  const answer = useRef(null);
  useEffect(() => {
    if (result) answer.current?.scrollIntoView?.({ block: 'nearest' });
  }, [result]);
  return (
    <Row th={th} label={label} role="group" labelId={labelId} style={style}>
      <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8 }}>
        <PrimaryButton theme={theme} onClick={onTest}>
          Test
        </PrimaryButton>
        <span ref={answer} aria-live="polite" style={{ fontSize: 13, color: testResultColour(result, theme) }}>
          {result}
        </span>
      </div>
    </Row>
  );
}

export const AccountEditor = memo(function AccountEditor({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const form = useAppState((state) => state.accountForm);
  const mode = useAppState((state) => state.accountFormMode);
  const imapResult = useAppState((state) => state.imapTestResult);
  const smtpResult = useAppState((state) => state.smtpTestResult);
  const saving = useAppState((state) => state.accountSaving);
  const signatureId = useId();
  const set = (patch) => updateAccountForm(store, patch);
  const title = mode === 'edit' ? t('settings.account.edit_email_account') : t('settings.account.add_email_account');
  return (
    <>
      <div style={panelHeaderStyle(theme)}>
        <div style={panelTitleStyle}>{title}</div>
        <IconButton theme={theme} title={t('actions.close')} aria-label={t('actions.close')} onClick={() => closeAccountEditor(store)}>
          <CloseIcon />
        </IconButton>
      </div>
      <form
        aria-label={title}
        onSubmit={(event) => event.preventDefault()}
        style={{ overflowY: 'auto', flex: '1 1 auto', minHeight: 0, padding: 14, display: 'grid', gap: 10, alignContent: 'start' }}
      >
        <TextRow th={th} label={t('settings.account.account_label')} value={form.label} onChange={(v) => set({ label: v })} />
        <TextRow
          th={th}
          label={t('settings.account.display_name')}
          value={form.displayName}
          placeholder={t('settings.placeholders.your_name')}
          onChange={(v) => set({ displayName: v })}
        />
        <ServerSection th={th} t={t} title="IMAP (Incoming)" form={form} mode={mode} keys={IMAP_KEYS} fallbackPort={DEFAULT_IMAP_PORT} set={set} />
        <ServerSection th={th} t={t} title="SMTP (Outgoing)" form={form} mode={mode} keys={SMTP_KEYS} fallbackPort={DEFAULT_SMTP_PORT} set={set} />
        <Section th={th} title="Identity">
          <Row th={th} label={t('settings.account.signature')} htmlFor={signatureId} alignTop>
            <textarea
              id={signatureId}
              rows={5}
              value={form.signature}
              placeholder={t('settings.placeholders.signature')}
              onChange={(event) => set({ signature: event.target.value })}
              style={{
                ...inputLook(th),
                height: undefined,
                paddingLeft: undefined,
                minHeight: 110,
                resize: 'vertical',
                padding: 10,
              }}
            />
          </Row>
        </Section>
        <TestRow
          th={th}
          theme={theme}
          label={t('settings.account.test_login')}
          result={imapResult}
          onTest={() => testImapLogin(store)}
          style={ruled(th)}
        />
        <TestRow th={th} theme={theme} label={t('settings.account.test_smtp')} result={smtpResult} onTest={() => testSmtpLogin(store)} />
        <div style={{ ...ruled(th), display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
          <PrimaryButton theme={theme} onClick={() => closeAccountEditor(store)}>
            Cancel
          </PrimaryButton>
          <PrimaryButton
            theme={theme}
            title={t('settings.account.save_account')}
            disabled={saving || !canSaveAccount(form, mode)}
            onClick={() => saveAccount(store)}
            style={{ fontWeight: 600 }}
          >
            Save
          </PrimaryButton>
        </div>
      </form>
    </>
  );
});
