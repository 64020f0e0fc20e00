// Mounting the application root against the mock bridge, as the page does
// (inside React's strict mode), with a back end that answers every
// start-up call like a fresh store.
import { StrictMode } from 'react';
import { AppRoot } from '../app/AppRoot.jsx';
import { createAppStore } from '../app/store.js';
import { installBridge } from '../bridge/index.js';
import { createMockBridge } from '../bridge/mock.js';
import { render, settle } from './render.js';

export const freshBackEnd = () => ({
  syncRoundtrip: () => ({ ok: true, message: 'Sync roundtrip completed' }),
  accountList: () => ({ ok: true, message: 'Loaded 0 accounts', accounts: [] }),
  themeGetState: () => ({ ok: true, message: 'Loaded theme state', active_theme_json: '', saved_themes: [] }),
  contactsList: () => ({ ok: true, message: 'Loaded 0 contacts', contacts: [] }),
  vendorsList: () => ({ ok: true, message: 'Loaded 0 vendors', vendors: [] }),
  aiGetSettings: () => ({
    ok: true,
    message: 'AI settings loaded',
    settings: { provider: 'none', ollama_model: 'llama3', ollama_url: 'http://localhost:11434', openai_key: '', enabled: false },
  }),
  sortingRulesList: () => ({ ok: true, message: 'Loaded 3 sorting rules', rules: [] }),
  syncBootstrapLocalData: () => ({ ok: false, message: 'Sync is not enabled' }),
  languageGet: () => 'en',
  virtualFolderList: () => [],
});

export const account = (id, label, username = `${label.toLowerCase()}@example.test`) => ({
  id,
  label,
  host: '127.0.0.1',
  port: 993,
  username,
  use_tls: true,
  smtp_host: '127.0.0.1',
  smtp_port: 465,
  smtp_username: username,
  smtp_use_tls: true,
  display_name: label,
  signature: '',
});

export async function mountPage({ handlers = {}, state = {}, width = 1400, strict = true } = {}) {
  const bridge = createMockBridge({ ...freshBackEnd(), ...handlers });
  installBridge(bridge);
  const store = createAppStore(state, width);
  const element = <AppRoot store={store} />;
  const view = await render(strict ? <StrictMode>{element}</StrictMode> : element);
  await settle();
  return { bridge, store, view };
}

// The names of the calls in the order the page made them.
export const callNames = (bridge) => bridge.calls.map((call) => call.name);
