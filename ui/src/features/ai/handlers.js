// The AI settings' handlers, shared by the desktop tab and the narrow
// layout. Every control changes `aiSettings` in memory at once; nothing is
// stored before Save. The API key lives only in `aiSettings` and travels
// only in `aiSetSettings`: no status, log or other call carries it.
import { aiSetSettings, aiTestConnection, failureText, messageOf } from '../../api/commands.js';
import { callWithStatus } from '../../api/statusCall.js';

export { loadAiSettings } from './loadAiSettings.js';

// The default endpoint of the local provider, also the URL field's
// placeholder.
export const DEFAULT_OLLAMA_URL = 'http://localhost:11434';

// Replaces `aiSettings` with a copy in which `key` has `value`.
export function setAiSettings(store, key, value) {
  store.set((state) => ({ aiSettings: { ...state.aiSettings, [key]: value } }));
}

// The model field keeps no spaces at its ends, whatever is typed.
export function setAiModel(store, text) {
  setAiSettings(store, 'ollama_model', String(text ?? '').trim());
}

export async function saveAiSettings(store) {
  const settings = store.get().aiSettings ?? {};
  store.set({ statusText: 'Saving AI settings...' });
  const args = {
    provider: settings.provider,
    ollamaModel: settings.ollama_model,
    ollamaUrl: settings.ollama_url,
    openaiKey: settings.openai_key,
    enabled: settings.enabled,
  };
  await callWithStatus(store, () => aiSetSettings(args), 'Failed to save AI settings: ');
}

// Each store's latest connection test: an answer to an earlier test that
// arrives after a newer one started is dropped, so a slow old test never
// overwrites the result of the one the user asked for last.
const latestTest = new WeakMap();

export async function testAiConnection(store) {
  const settings = store.get().aiSettings ?? {};
  if (settings.provider !== 'ollama') {
    store.set({ statusText: 'Only Ollama testing is supported currently' });
    return;
  }
  const ticket = {};
  latestTest.set(store, ticket);
  store.set({ statusText: 'Testing Ollama connection...' });
  let text;
  try {
    text = messageOf(await aiTestConnection({ ollamaUrl: settings.ollama_url, model: settings.ollama_model }));
  } catch (error) {
    text = failureText('Connection test failed: ', error);
  }
  if (latestTest.get(store) === ticket) store.set({ statusText: text });
}

// The result box under the test button shows the status while it speaks of
// the local provider.
export const showsAiTestResult = (statusText) => String(statusText ?? '').includes('Ollama');

// A failed test reads dark red on light red; a success uses the theme's
// button background, a test in progress the header colours.
export const AI_FAILURE_COLOURS = Object.freeze({ background: '#f8d7da', color: '#721c24' });

export function aiTestResultColours(th, statusText) {
  const text = String(statusText ?? '');
  if (text.includes('✅')) return { background: th.buttonBackground, color: th.bodyText };
  if (text.includes('Testing')) return { background: th.headerBackground, color: th.headerText };
  return { ...AI_FAILURE_COLOURS };
}
