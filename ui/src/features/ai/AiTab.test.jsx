import { afterEach, describe, expect, it } from 'vitest';
import { initI18n } from '../../i18n/index.js';
import { choose, click, labelled, typeInto } from '../../test/fields.js';
import { mountPage } from '../../test/page.jsx';
import { act, settle } from '../../test/render.js';

initI18n();

let page;
afterEach(async () => {
  await page?.view.unmount();
  page = undefined;
});

async function openTab(handlers = {}) {
  page = await mountPage({ state: { activeView: 'settings', settingsTab: 'ai' }, handlers });
  return page.view.container.querySelector('[data-testid="ai-tab"]');
}

describe('the AI tab', () => {
  it('shows each provider its own card', async () => {
    const tab = await openTab();
    const provider = labelled(tab, 'AI Provider');
    expect(tab.textContent).not.toContain('Ollama Configuration');
    expect(tab.textContent).not.toContain('OpenAI Configuration');
    await choose(provider, 'ollama');
    expect(labelled(tab, 'Ollama URL').value).toBe('http://localhost:11434');
    expect(labelled(tab, 'Ollama URL').placeholder).toBe('http://localhost:11434');
    expect(labelled(tab, 'Model').value).toBe('llama3');
    await choose(provider, 'openai');
    expect(tab.textContent).not.toContain('Ollama Configuration');
    expect(labelled(tab, 'API Key').type).toBe('password');
  });

  it('trims the model, keeps the URL as typed, and the key across provider changes', async () => {
    const tab = await openTab();
    await choose(labelled(tab, 'AI Provider'), 'openai');
    await typeInto(labelled(tab, 'API Key'), ' sk-abc ');
    await choose(labelled(tab, 'AI Provider'), 'ollama');
    await typeInto(labelled(tab, 'Model'), '  mistral ');
    await typeInto(labelled(tab, 'Ollama URL'), ' http://127.0.0.1:9/ ');
    expect(page.store.get().aiSettings).toEqual({
      provider: 'ollama',
      ollama_model: 'mistral',
      ollama_url: ' http://127.0.0.1:9/ ',
      openai_key: ' sk-abc ',
      enabled: false,
    });
  });

  it('the result box shows only a status about Ollama', async () => {
    const tab = await openTab();
    await choose(labelled(tab, 'AI Provider'), 'ollama');
    const box = () => tab.querySelector('[data-testid="ai-test-result"]');
    await act(async () => page.store.set({ statusText: '❌ Connection failed: builder error' }));
    expect(box()).toBe(null);
    await act(async () => page.store.set({ statusText: '❌ Cannot connect. Is Ollama installed and running?' }));
    expect(box().textContent).toBe('❌ Cannot connect. Is Ollama installed and running?');
    expect(box().style.background).toBe('rgb(248, 215, 218)');
  });

  it('a link asks the back end to open it and the page stays', async () => {
    const tab = await openTab({ open_external_url: () => ({ ok: true, message: 'Opened URL' }) });
    await choose(labelled(tab, 'AI Provider'), 'ollama');
    const link = [...tab.querySelectorAll('a')].find((a) => a.textContent === 'ollama.com');
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    await act(async () => link.dispatchEvent(event));
    await settle();
    expect(event.defaultPrevented).toBe(true);
    expect(page.bridge.calls.at(-1)).toMatchObject({ name: 'open_external_url', args: { url: 'https://ollama.com' } });
  });

  it('Save sends the screen values', async () => {
    const tab = await openTab({ aiSetSettings: () => ({ ok: true, message: 'AI settings saved' }) });
    await click(labelled(tab, 'Enable AI Assistant'));
    await click([...tab.querySelectorAll('button')].find((b) => b.textContent === 'Save AI Settings'));
    await settle();
    expect(page.bridge.calls.at(-1).args).toEqual({
      provider: 'none',
      ollamaModel: 'llama3',
      ollamaUrl: 'http://localhost:11434',
      openaiKey: '',
      enabled: true,
    });
    expect(page.store.get().statusText).toBe('AI settings saved');
  });
});
