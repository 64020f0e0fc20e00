import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../test/store.js';
import { installBridge } from '../../bridge/index.js';
import { createMockBridge, heldAnswer } from '../../bridge/mock.js';
import { failureCases } from '../../test/answers.js';
import { drawingTheme } from '../../theme/drawingTheme.js';
import { darkThemeDefaults, lightThemeDefaults } from '../../theme/theme.js';
import { aiTestResultColours, saveAiSettings, setAiModel, setAiSettings, showsAiTestResult, testAiConnection } from './handlers.js';

const KEY = 'sk-test-0123456789';
const settings = { provider: 'ollama', ollama_model: 'mistral', ollama_url: 'http://127.0.0.1:1', openai_key: KEY, enabled: true };

function setUp(handlers) {
  const bridge = createMockBridge(handlers);
  installBridge(bridge);
  return { bridge, store: createAppStore({ aiSettings: settings }) };
}

describe('saveAiSettings', () => {
  it('sends the five values as they are and shows the answer, reading nothing back', async () => {
    const { bridge, store } = setUp({ aiSetSettings: () => ({ ok: true, message: 'AI settings saved' }) });
    await saveAiSettings(store);
    expect(bridge.calls).toEqual([
      {
        kind: 'command',
        name: 'aiSetSettings',
        args: { provider: 'ollama', ollamaModel: 'mistral', ollamaUrl: 'http://127.0.0.1:1', openaiKey: KEY, enabled: true },
      },
    ]);
    expect(store.get().statusText).toBe('AI settings saved');
  });

  it.each(failureCases('Failed to save AI settings: locked', 'Failed to save AI settings: ', 'DB open failed: x'))(
    '%s: the status tells and the edits stay',
    async (_, answer, status) => {
    const { store } = setUp({ aiSetSettings: answer });
    await saveAiSettings(store);
    expect(store.get()).toMatchObject({ statusText: status, aiSettings: settings });
    },
  );
});

describe('testAiConnection', () => {
  it('tests the values on screen, without the key', async () => {
    const { bridge, store } = setUp({ aiTestConnection: () => ({ ok: true, message: '✅ Connected to Ollama (mistral)' }) });
    await testAiConnection(store);
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([['aiTestConnection', { ollamaUrl: 'http://127.0.0.1:1', model: 'mistral' }]]);
    expect(JSON.stringify(bridge.calls)).not.toContain(KEY);
    expect(store.get().statusText).toBe('✅ Connected to Ollama (mistral)');
  });

  it('only the latest test answers, whatever order the answers come in', async () => {
    const slow = heldAnswer();
    const answers = [slow.promise, { ok: false, message: '❌ Cannot connect. Is Ollama installed and running?' }];
    const { store } = setUp({ aiTestConnection: () => answers.shift() });
    const first = testAiConnection(store);
    await testAiConnection(store);
    slow.resolve({ ok: true, message: '✅ Connected to Ollama (mistral)' });
    await first;
    expect(store.get().statusText).toBe('❌ Cannot connect. Is Ollama installed and running?');
  });

  it('a rejection and another provider', async () => {
    const { bridge, store } = setUp({
      aiTestConnection: () => {
        throw 'Command aiTestConnection not found';
      },
    });
    await testAiConnection(store);
    expect(store.get().statusText).toBe('Connection test failed: Command aiTestConnection not found');
    setAiSettings(store, 'provider', 'openai');
    await testAiConnection(store);
    expect(store.get().statusText).toBe('Only Ollama testing is supported currently');
    expect(bridge.calls).toHaveLength(1);
  });
});

describe('editing', () => {
  it('one key at a time, the model trimmed', () => {
    const { store } = setUp({});
    setAiModel(store, '  llama3  ');
    setAiSettings(store, 'ollama_url', ' http://x ');
    expect(store.get().aiSettings).toEqual({ ...settings, ollama_model: 'llama3', ollama_url: ' http://x ' });
  });
});

describe('the test result box', () => {
  const cases = [
    ['✅ Connected to Ollama (mistral)', true, 'success'],
    ['Testing Ollama connection...', true, 'testing'],
    ['❌ Cannot connect. Is Ollama installed and running?', true, 'failure'],
    ['❌ Ollama returned error: 404', true, 'failure'],
    ['Connection test failed: Ollama gone', true, 'failure'],
    ['❌ Connection failed: builder error', false, null],
    ['AI settings saved', false, null],
  ];
  it.each(cases)('%j shown %s as %s', (text, shown, kind) => {
    expect(showsAiTestResult(text)).toBe(shown);
    for (const preset of [lightThemeDefaults, darkThemeDefaults]) {
      const th = drawingTheme(preset);
      const colours = aiTestResultColours(th, text);
      if (kind === 'success') expect(colours).toEqual({ background: th.buttonBackground, color: th.bodyText });
      if (kind === 'testing') expect(colours).toEqual({ background: th.headerBackground, color: th.headerText });
      // A failure must stay readable in both presets: its own colours.
      if (kind === 'failure') expect(colours).toEqual({ background: '#f8d7da', color: '#721c24' });
    }
  });
});
