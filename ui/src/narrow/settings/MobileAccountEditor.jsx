// The narrow account editor: identity, incoming and outgoing server with
// their passwords (left empty, the stored ones stay), the save result and
// Save.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { solidLine } from '../../theme/drawingTheme.js';
import { canSaveAccount, portFromText } from './accountForm.js';
import { resultBoxColours, viewLook } from './looks.js';

function Section({ theme: th, heading, children }) {
  return (
    <section>
      <h3
        style={{
          fontSize: 13,
          fontWeight: 700,
          textTransform: 'uppercase',
          letterSpacing: 0.5,
          color: th.textSecondary,
          marginTop: 20,
          marginBottom: 8,
          paddingBottom: 6,
          borderBottom: solidLine(1, th.headerBorder),
        }}
      >
        {heading}
      </h3>
      {children}
    </section>
  );
}

function Field({ theme: th, label, children }) {
  const id = useId();
  return (
    <>
      <label htmlFor={id} style={{ display: 'block', fontSize: 13, color: th.textSecondary, marginTop: 8, marginBottom: 4 }}>
        {label}
      </label>
      {children(id)}
    </>
  );
}

// One server side: host, port, user name, password, TLS. `names` maps the
// form's field names of this side.
function ServerFields({ theme: th, form, setField, names, hostPlaceholder, inputLook }) {
  const { t } = useTranslation();
  return (
    <>
      <Field theme={th} label={t('settings.account.host')}>
        {(id) => (
          <input id={id} type="text" value={form[names.host]} placeholder={hostPlaceholder} onChange={(e) => setField(names.host, e.target.value)} style={inputLook} />
        )}
      </Field>
      <Field theme={th} label={t('settings.account.port')}>
        {(id) => (
          <input
            id={id}
            type="number"
            value={String(form[names.port])}
            onChange={(e) => setField(names.port, portFromText(e.target.value))}
            style={inputLook}
          />
        )}
      </Field>
      <Field theme={th} label={t('settings.account.username')}>
        {(id) => (
          <input
            id={id}
            type="text"
            autoCapitalize="none"
            autoCorrect="off"
            spellCheck={false}
            value={form[names.username]}
            placeholder={t('settings.placeholders.email')}
            onChange={(e) => setField(names.username, e.target.value)}
            style={inputLook}
          />
        )}
      </Field>
      <Field
        theme={th}
        label={
          <>
            {t('settings.account.password')}{' '}
            <span style={{ fontWeight: 'normal', opacity: 0.7 }}>{t('settings.account.leave_blank_to_keep')}</span>
          </>
        }
      >
        {(id) => (
          <input
            id={id}
            type="password"
            autoComplete="new-password"
            value={form[names.password]}
            placeholder={t('settings.placeholders.unchanged')}
            onChange={(e) => setField(names.password, e.target.value)}
            style={inputLook}
          />
        )}
      </Field>
      <label style={{ display: 'flex', alignItems: 'center', gap: 8, fontSize: 13, color: th.textSecondary, marginTop: 8 }}>
        <input type="checkbox" checked={form[names.useTls]} onChange={(e) => setField(names.useTls, e.target.checked)} />
        {t('settings.account.use_tls')}
      </label>
    </>
  );
}

const IMAP = { host: 'host', port: 'port', username: 'username', password: 'password', useTls: 'useTls' };
const SMTP = { host: 'smtpHost', port: 'smtpPort', username: 'smtpUsername', password: 'smtpPassword', useTls: 'smtpUseTls' };

export function MobileAccountEditor({ theme: th, editor }) {
  const { t } = useTranslation();
  const { form, setField, saving, saveResult } = editor;
  const inputLook = {
    display: 'block',
    width: '100%',
    padding: '10px 12px',
    background: th.inputBackground,
    color: th.inputText,
    border: solidLine(1, th.buttonBorder),
    borderRadius: th.borderRadius,
    fontSize: 15,
    marginBottom: 10,
  };
  const text = (name, placeholder) => (id) => (
    <input id={id} type="text" value={form[name]} placeholder={placeholder} onChange={(e) => setField(name, e.target.value)} style={inputLook} />
  );
  const enabled = canSaveAccount(form, saving);
  return (
    <div style={viewLook(th)}>
      <p
        style={{
          background: th.panelBackground,
          border: solidLine(1, th.panelBorder),
          borderRadius: th.borderRadius,
          padding: 12,
          fontSize: 13,
          lineHeight: 1.6,
          marginBottom: 16,
        }}
      >
        {t('mobile.leave_password_blank')}
      </p>
      <Section theme={th} heading={t('settings.account.identity')}>
        <Field theme={th} label={t('settings.account.account_label')}>
          {text('label', t('settings.placeholders.account_label'))}
        </Field>
        <Field theme={th} label={t('settings.account.display_name')}>
          {text('displayName', t('settings.placeholders.your_name'))}
        </Field>
        <Field theme={th} label={t('settings.account.signature')}>
          {(id) => (
            <textarea
              id={id}
              value={form.signature}
              placeholder={t('settings.placeholders.signature')}
              onChange={(e) => setField('signature', e.target.value)}
              style={{ ...inputLook, minHeight: 80, resize: 'vertical', fontFamily: 'inherit' }}
            />
          )}
        </Field>
      </Section>
      <Section theme={th} heading={t('settings.account.imap')}>
        <ServerFields theme={th} form={form} setField={setField} names={IMAP} hostPlaceholder="imap.gmail.com" inputLook={inputLook} />
      </Section>
      <Section theme={th} heading={t('settings.account.smtp')}>
        <ServerFields theme={th} form={form} setField={setField} names={SMTP} hostPlaceholder="smtp.gmail.com" inputLook={inputLook} />
      </Section>
      <div style={{ marginTop: 24 }}>
        {saveResult !== '' && (
          <div
            role="status"
            style={{
              ...resultBoxColours(saveResult.startsWith('✅')),
              padding: 10,
              borderRadius: th.borderRadius,
              fontSize: 14,
              marginBottom: 10,
            }}
          >
            {saveResult}
          </div>
        )}
        <button
          type="button"
          disabled={!enabled}
          onClick={() => editor.save()}
          style={{
            width: '100%',
            padding: 14,
            background: th.buttonBackground,
            color: th.buttonText,
            border: solidLine(1, th.buttonBorder),
            borderRadius: th.borderRadius,
            fontSize: 16,
            fontWeight: 700,
            opacity: saving ? 0.6 : 1,
            cursor: saving ? 'not-allowed' : 'pointer',
          }}
        >
          {saving ? t('actions.saving') : t('settings.account.save_account')}
        </button>
      </div>
    </div>
  );
}
