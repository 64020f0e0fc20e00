// The AI tab of the settings view: the enable switch, the provider, the
// local provider's endpoint and model with the connection test, the cloud
// provider's key, and Save. Every control changes `aiSettings` at once;
// only Save stores it.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { openExternalUrl } from '../../api/commands.js';
import { useAppState, useAppStore } from '../../store/store.js';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { settingsCardStyle, themedFieldStyle } from '../../controls/settingsLooks.js';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import {
  aiTestResultColours,
  DEFAULT_OLLAMA_URL,
  saveAiSettings,
  setAiModel,
  setAiSettings,
  showsAiTestResult,
  testAiConnection,
} from './handlers.js';

export const OLLAMA_SITE = { url: 'https://ollama.com', label: 'ollama.com' };
export const OPENAI_KEYS_PAGE = 'https://platform.openai.com/api-keys';
const KEY_PLACEHOLDER = 'sk-...';

// A link that opens in the system's browser; the page itself never
// navigates.
function ExternalLink({ th, url, children }) {
  return (
    <a
      href={url}
      onClick={(event) => {
        event.preventDefault();
        openExternalUrl({ url }).catch(() => {});
      }}
      style={{ color: th.linkColor, cursor: 'pointer' }}
    >
      {children}
    </a>
  );
}

const code = { padding: '2px 4px', fontFamily: 'monospace' };

const cardStyle = (theme) => settingsCardStyle(theme, 12);
const inputStyle = (theme, width = '100%') => themedFieldStyle(theme, { width, height: 40 });

function TestResult({ th }) {
  const statusText = useAppState((state) => state.statusText);
  if (!showsAiTestResult(statusText)) return null;
  const colours = aiTestResultColours(th, statusText);
  return (
    <div
      data-testid="ai-test-result"
      aria-live="polite"
      style={{
        marginTop: 8,
        padding: 8,
        borderRadius: th.borderRadius,
        border: th.buttonBorder === undefined ? undefined : `1px dashed ${th.buttonBorder}`,
        fontSize: 13,
        ...colours,
      }}
    >
      {statusText}
    </div>
  );
}

function OllamaCard({ th, theme, settings }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const urlId = useId();
  const modelId = useId();
  const label = { display: 'block', fontSize: 13, color: th.headerText, marginBottom: 4 };
  return (
    <section style={cardStyle(theme)} aria-label={t('settings.ai.ollama_configuration')}>
      <div style={{ fontWeight: 600, marginBottom: 12 }}>{t('settings.ai.ollama_configuration')}</div>
      <div style={{ display: 'grid', gap: 12 }}>
        <div>
          <label htmlFor={urlId} style={label}>
            {t('settings.ai.ollama_url')}
          </label>
          <input
            id={urlId}
            type="text"
            value={settings.ollama_url ?? ''}
            placeholder={DEFAULT_OLLAMA_URL}
            onChange={(event) => setAiSettings(store, 'ollama_url', event.target.value)}
            style={inputStyle(theme)}
          />
        </div>
        <div>
          <label htmlFor={modelId} style={label}>
            {t('settings.ai.model')}
          </label>
          <input
            id={modelId}
            type="text"
            value={settings.ollama_model ?? ''}
            placeholder={t('settings.placeholders.ollama_model')}
            onChange={(event) => setAiModel(store, event.target.value)}
            style={inputStyle(theme)}
          />
          <div style={{ fontSize: 12, color: th.headerText, marginTop: 4 }}>
            {t('settings.ai.example')}: <code style={code}>ollama pull llama3</code>
          </div>
        </div>
        <div>
          <PrimaryButton theme={theme} style={{ width: '100%', height: 40 }} onClick={() => testAiConnection(store)}>
            {t('settings.ai.test_connection')}
          </PrimaryButton>
          <TestResult th={th} />
        </div>
      </div>
      <div
        style={{
          marginTop: 12,
          padding: 12,
          background: th.buttonBackground,
          color: th.buttonText,
          border: th.buttonBorder === undefined ? undefined : `1px dashed ${th.buttonBorder}`,
          borderRadius: th.borderRadius,
        }}
      >
        <div style={{ fontSize: 15, fontWeight: 500, marginBottom: 6 }}>{t('settings.ai.ollama_not_installed')}</div>
        <div style={{ fontSize: 13 }}>
          1. {t('settings.ai.download_from')}{' '}
          <ExternalLink th={th} url={OLLAMA_SITE.url}>
            {OLLAMA_SITE.label}
          </ExternalLink>
          <br />
          2. {t('settings.ai.install_and_open')}
          <br />
          3. {t('settings.ai.run')}: <code style={code}>ollama pull llama3</code>
          <br />
          4. {t('settings.ai.click_test_connection')}
        </div>
      </div>
    </section>
  );
}

function OpenAiCard({ th, theme, settings }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const keyId = useId();
  return (
    <section style={cardStyle(theme)} aria-label={t('settings.ai.openai_configuration')}>
      <div style={{ fontWeight: 600, marginBottom: 12 }}>{t('settings.ai.openai_configuration')}</div>
      <label htmlFor={keyId} style={{ display: 'block', fontSize: 13, marginBottom: 4 }}>
        {t('settings.ai.api_key')}
      </label>
      <input
        id={keyId}
        type="password"
        autoComplete="off"
        value={settings.openai_key ?? ''}
        placeholder={KEY_PLACEHOLDER}
        onChange={(event) => setAiSettings(store, 'openai_key', event.target.value)}
        style={inputStyle(theme, '95%')}
      />
      <div style={{ fontSize: 12, marginTop: 4 }}>
        {t('settings.ai.get_api_key_from')}{' '}
        <ExternalLink th={th} url={OPENAI_KEYS_PAGE}>
          OpenAI
        </ExternalLink>
      </div>
      <div
        style={{
          marginTop: 12,
          padding: 12,
          background: th.headerBackground,
          borderRadius: th.borderRadius,
          fontSize: 13,
          color: th.headerText,
        }}
      >
        ⚠️ <strong>{t('settings.ai.privacy_notice')}:</strong> {t('settings.ai.openai_privacy')}
      </div>
    </section>
  );
}

export function AiTab({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const settings = useAppState((state) => state.aiSettings) ?? {};
  const providerId = useId();
  return (
    <div data-testid="ai-tab" style={{ display: 'grid', gap: 16 }}>
      <section style={cardStyle(theme)}>
        <label style={{ display: 'flex', gap: 8, alignItems: 'center', cursor: 'pointer' }}>
          <input
            type="checkbox"
            checked={settings.enabled === true}
            onChange={(event) => setAiSettings(store, 'enabled', event.target.checked)}
          />
          <span style={{ fontWeight: 600 }}>{t('settings.ai.enable')}</span>
        </label>
        <div style={{ fontSize: 13, color: th.headerText, marginTop: 6, marginLeft: 24 }}>
          {t('settings.ai.description')}
        </div>
      </section>
      <section style={cardStyle(theme)}>
        <label htmlFor={providerId} style={{ display: 'block', fontWeight: 600, marginBottom: 8 }}>
          {t('settings.ai.provider')}
        </label>
        <select
          id={providerId}
          value={settings.provider ?? 'none'}
          onChange={(event) => setAiSettings(store, 'provider', event.target.value)}
          style={{
            width: '100%',
            height: 40,
            background: th.buttonBackground,
            color: th.buttonText,
            fontFamily: th.fontFamily,
            fontSize: th.fontSize,
            cursor: 'pointer',
            border: solidLine(1, th.buttonBorder),
            borderRadius: th.borderRadius,
          }}
        >
          <option value="none">{t('settings.ai.none')}</option>
          <option value="ollama">{t('settings.ai.ollama')}</option>
          <option value="openai">{t('settings.ai.openai')}</option>
        </select>
        <div style={{ fontSize: 13, color: th.headerText, marginTop: 6 }}>{t('settings.ai.ollama_privacy')}</div>
      </section>
      {settings.provider === 'ollama' && <OllamaCard th={th} theme={theme} settings={settings} />}
      {settings.provider === 'openai' && <OpenAiCard th={th} theme={theme} settings={settings} />}
      <div
        style={{
          marginTop: 20,
          paddingTop: 20,
          borderTop: '2px solid #e5e5e5',
          display: 'flex',
          justifyContent: 'flex-end',
        }}
      >
        <PrimaryButton
          theme={theme}
          onClick={() => saveAiSettings(store)}
          style={{
            height: 44,
            minWidth: 120,
            background: th.buttonBackground,
            color: th.buttonText,
            fontWeight: 600,
            fontSize: 15,
          }}
        >
          {t('settings.ai.save_ai_settings')}
        </PrimaryButton>
      </div>
    </div>
  );
}
