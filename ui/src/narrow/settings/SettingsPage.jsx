// The narrow settings page chosen in the menu: accounts (reorder, open the
// editor), saved themes (apply), the AI settings, and the sorting note.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import {
  buttonColours,
  cardLook,
  formLabelLook,
  resultBoxColours,
  settingsInputLook,
  viewLook,
  warningBoxLook,
} from './looks.js';

const oneLine = { overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' };

// ↑ or ↓ of an account card; at the end of the list it is disabled and
// dimmed.
function ArrowButton({ label, disabled, onClick, look, children }) {
  return (
    <button
      type="button"
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
      style={{ ...look, opacity: disabled ? 0.4 : 1, cursor: disabled ? 'not-allowed' : 'pointer' }}
    >
      {children}
    </button>
  );
}

function AccountsPage({ theme: th, accounts, onEditAccount, moveAccountUp, moveAccountDown }) {
  const { t } = useTranslation();
  const list = accounts ?? [];
  if (list.length === 0) {
    return <p style={{ padding: 40, textAlign: 'center', color: th.textSecondary }}>{t('settings.account.no_accounts_short')}</p>;
  }
  const small = { ...buttonColours(th), fontSize: 13, padding: 8, flex: '1 1 0', cursor: 'pointer' };
  return list.map((account, index) => {
    const first = index === 0;
    const last = index === list.length - 1;
    return (
      <div key={account.id} style={cardLook(th)} data-testid="mobile-account-card">
        <div style={{ ...oneLine, fontSize: 15, fontWeight: 700 }}>{account.label}</div>
        <div style={{ ...oneLine, fontSize: 12 }}>
          {account.username} • {account.host}:{account.port}
        </div>
        <div style={{ display: 'flex', gap: 8, marginTop: 8 }}>
          <button type="button" onClick={() => onEditAccount(account)} style={{ ...small, flex: '2 1 0', fontWeight: 600 }}>
            ✏️ {t('mobile.edit_set_password')}
          </button>
          <ArrowButton label={t('settings.account.move_up')} disabled={first} onClick={() => moveAccountUp?.(index)} look={small}>
            ↑
          </ArrowButton>
          <ArrowButton label={t('settings.account.move_down')} disabled={last} onClick={() => moveAccountDown?.(index)} look={small}>
            ↓
          </ArrowButton>
        </div>
      </div>
    );
  });
}

// The creation date in the web view's local date form; a text that is not
// a date is shown as it is.
function localDate(text) {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? String(text ?? '') : date.toLocaleDateString();
}

function ThemePage({ theme: th, savedThemes, applyCustomTheme }) {
  const { t } = useTranslation();
  const list = savedThemes ?? [];
  if (list.length === 0) {
    return (
      <div style={cardLook(th)}>
        <p style={{ padding: 40, textAlign: 'center' }}>{t('mobile.no_saved_themes_mobile')}</p>
      </div>
    );
  }
  return list.map((item) => (
    <div key={item.id} style={{ ...cardLook(th), display: 'flex', alignItems: 'center', gap: 12 }}>
      <div style={{ flex: '1 1 auto', minWidth: 0 }}>
        <div style={{ ...oneLine, fontSize: 15, fontWeight: 600 }}>{item.name}</div>
        <div style={{ fontSize: 12 }}>
          {t('settings.theme.created')} {localDate(item.createdAt)}
        </div>
      </div>
      <button
        type="button"
        onClick={() => applyCustomTheme?.(item)}
        style={{ ...buttonColours(th), padding: '8px 14px', fontSize: 14, fontWeight: 500, cursor: 'pointer', flex: '0 0 auto' }}
      >
        {t('actions.apply')}
      </button>
    </div>
  ));
}

function LabelledInput({ label, labelLook, ...input }) {
  const id = useId();
  return (
    <>
      <label htmlFor={id} style={labelLook}>
        {label}
      </label>
      <input id={id} {...input} />
    </>
  );
}

function AiPage({ theme: th, aiSettings, setAiSettings, saveAiSettings, testAiConnection, status }) {
  const { t } = useTranslation();
  const ids = { enabled: useId(), provider: useId() };
  const settings = aiSettings ?? {};
  const change = (key, value) => setAiSettings?.(key, value);
  const statusText = String(status ?? '');
  const input = settingsInputLook(th);
  const label = formLabelLook(th);
  const wide = { ...buttonColours(th), width: '100%', cursor: 'pointer' };
  return (
    <>
      <div style={{ ...cardLook(th), display: 'flex', gap: 10, alignItems: 'flex-start' }}>
        <input
          id={ids.enabled}
          type="checkbox"
          checked={settings.enabled === true}
          onChange={(event) => change('enabled', event.target.checked)}
          style={{ width: 18, height: 18, flex: '0 0 auto' }}
        />
        <label htmlFor={ids.enabled}>
          <span style={{ display: 'block', fontSize: 15, fontWeight: 600 }}>{t('settings.ai.enable')}</span>
          <span style={{ display: 'block', fontSize: 13 }}>{t('mobile.ai_powered_features')}</span>
        </label>
      </div>
      <div style={cardLook(th)}>
        <label htmlFor={ids.provider} style={label}>
          {t('settings.ai.provider')}
        </label>
        <select id={ids.provider} value={settings.provider ?? 'none'} onChange={(event) => change('provider', event.target.value)} style={input}>
          <option value="none">{t('settings.ai.none')}</option>
          <option value="ollama">{t('settings.ai.ollama_desktop_only')}</option>
          <option value="openai">{t('settings.ai.openai')}</option>
        </select>
      </div>
      {settings.provider === 'ollama' && (
        <div style={cardLook(th)}>
          <div style={warningBoxLook(th)}>⚠️ {t('settings.ai.ollama_mobile_warning')}</div>
          <LabelledInput
            label={t('settings.ai.ollama_url')}
            labelLook={label}
            type="text"
            value={settings.ollama_url ?? ''}
            placeholder="http://localhost:11434"
            onChange={(event) => change('ollama_url', event.target.value)}
            style={{ ...input, marginBottom: 12 }}
          />
          <LabelledInput
            label={t('settings.ai.model')}
            labelLook={label}
            type="text"
            value={settings.ollama_model ?? ''}
            placeholder={t('settings.placeholders.ollama_model_short')}
            onChange={(event) => change('ollama_model', event.target.value.trim())}
            style={{ ...input, marginBottom: 12 }}
          />
          <button type="button" onClick={() => testAiConnection?.()} style={{ ...wide, padding: 12, fontSize: 15 }}>
            {t('settings.ai.test_connection')}
          </button>
          {statusText.includes('Ollama') && (
            <div
              role="status"
              style={{
                ...resultBoxColours(statusText.includes('✅')),
                marginTop: 12,
                padding: 10,
                borderRadius: th.borderRadius,
                fontSize: 13,
              }}
            >
              {statusText}
            </div>
          )}
        </div>
      )}
      {settings.provider === 'openai' && (
        <div style={cardLook(th)}>
          <h3 style={{ fontSize: 15, fontWeight: 600, marginBottom: 10 }}>{t('settings.ai.openai_configuration')}</h3>
          <LabelledInput
            label={t('settings.ai.api_key')}
            labelLook={label}
            type="password"
            autoComplete="off"
            value={settings.openai_key ?? ''}
            placeholder="sk-..."
            onChange={(event) => change('openai_key', event.target.value)}
            style={{ ...input, marginBottom: 12 }}
          />
          <div style={warningBoxLook(th)}>⚠️ {t('settings.ai.openai_mobile_warning')}</div>
        </div>
      )}
      <button type="button" onClick={() => saveAiSettings?.()} style={{ ...wide, padding: 14, fontSize: 16, fontWeight: 600 }}>
        {t('settings.ai.save_ai_settings')}
      </button>
    </>
  );
}

export function SettingsPage({ theme: th, tab, ...props }) {
  const { t } = useTranslation();
  let content;
  if (tab === 'theme') content = <ThemePage theme={th} {...props} />;
  else if (tab === 'ai') content = <AiPage theme={th} {...props} />;
  else if (tab === 'sorting') {
    content = (
      <div style={cardLook(th)}>
        <p style={{ fontSize: 14, lineHeight: 1.6 }}>{t('mobile.sorting_managed_desktop')}</p>
      </div>
    );
  } else content = <AccountsPage theme={th} {...props} />;
  return <div style={viewLook(th)}>{content}</div>;
}
