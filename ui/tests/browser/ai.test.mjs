// The AI settings on the built page with the stand-in host, against the
// real back end through vantaro-driver (its own unlocked keyring): the
// cards of each provider, the connection test against a loopback AI
// stand-in, a closed loopback port and an empty URL, the help links through
// the driver's URL log, and Save with the key read back after a reload. The
// steps share one page and back end, in this order.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import {
  callsFrom,
  closedLoopbackPort,
  openSettingsTab,
  startAiEndpoint,
  statusAfterSettings,
  waitForCall,
} from './settingsSupport.mjs';
import { notBuiltYet, openPage, skipUnless, STARTUP_CALLS, style, useBrowser, withPage } from './support.mjs';

useBrowser();

const notBuilt = await notBuiltYet({
  aiGetSettings: {},
  aiSetSettings: { provider: 'none', ollamaModel: 'llama3', ollamaUrl: 'http://localhost:11434', openaiKey: '', enabled: false },
  aiTestConnection: { ollamaUrl: 'http://127.0.0.1:9', model: 'probe' },
  open_external_url: { url: 'https://probe.example' },
});
// The driver started from here on appends the URLs it is asked to open to
// this file instead of opening them.
const urlLogDir = mkdtempSync(path.join(tmpdir(), 'vantaro-url-log.'));
const urlLog = path.join(urlLogDir, 'urls');
process.env.VANTARO_DRIVER_URL_LOG = urlLog;
process.on('exit', () => rmSync(urlLogDir, { recursive: true, force: true }));

const step = (t, name, needed, run) => t.test(name, { skip: skipUnless(notBuilt, ...needed) }, run);

const KEY = 'sk-test-0123456789abcdef';
const tab = (page) => page.getByTestId('ai-tab');
const resultBox = (page) => page.getByTestId('ai-test-result');
const provider = (page) => tab(page).getByLabel('AI Provider');

async function runTest(page) {
  const from = await page.evaluate(() => window.__standIn.log.length);
  await tab(page).getByRole('button', { name: 'Test Connection' }).click();
  await waitForCall(page, 'aiTestConnection', from);
  await page.waitForFunction(() => window.__standIn.unsettled() === 0);
  return (await callsFrom(page, from)).filter(([name]) => name === 'aiTestConnection');
}

test('AI settings', async (t) => {
  const ai = await startAiEndpoint();
  const closedPort = await closedLoopbackPort();
  try {
    await withPage({}, async (server, page) => {
      await openPage(server, page);
      await openSettingsTab(page, 'AI Assistant');

      await step(t, 'each provider shows its own card', ['aiGetSettings'], async () => {
        assert.equal(await provider(page).inputValue(), 'none');
        assert.equal(await tab(page).getByText('Ollama Configuration').count(), 0);
        assert.equal(await tab(page).getByText('OpenAI Configuration').count(), 0);
        await tab(page).getByRole('button', { name: 'Save AI Settings' }).waitFor();
        await provider(page).selectOption('openai');
        assert.equal(await tab(page).getByLabel('API Key').getAttribute('type'), 'password');
        assert.equal(await tab(page).getByText('Ollama Configuration').count(), 0);
        await provider(page).selectOption('ollama');
        assert.equal(await tab(page).getByLabel('Ollama URL').inputValue(), 'http://localhost:11434');
        assert.equal(await tab(page).getByLabel('Ollama URL').getAttribute('placeholder'), 'http://localhost:11434');
        assert.equal(await tab(page).getByLabel('Model').inputValue(), 'llama3');
        await tab(page).getByLabel('Model').fill('  mistral  ');
        assert.equal(await tab(page).getByLabel('Model').inputValue(), 'mistral');
      });

      await step(t, 'a test against the loopback stand-in connects with the values on screen', ['aiTestConnection'], async () => {
        await tab(page).getByLabel('Ollama URL').fill(`${ai.url}/`);
        assert.deepEqual(await runTest(page), [['aiTestConnection', { ollamaUrl: `${ai.url}/`, model: 'mistral' }]]);
        assert.equal(await resultBox(page).innerText(), '✅ Connected to Ollama (mistral)');
        assert.equal(await style(resultBox(page), 'backgroundColor'), 'rgb(255, 255, 255)');
        const [request] = await ai.requests();
        assert.equal(request.model, 'mistral');
      });

      await step(t, 'a closed loopback port fails in the box and the status line', ['aiTestConnection'], async () => {
        await tab(page).getByLabel('Ollama URL').fill(`http://127.0.0.1:${closedPort}`);
        await runTest(page);
        const text = '❌ Cannot connect. Is Ollama installed and running?';
        assert.equal(await resultBox(page).innerText(), text);
        assert.equal(await style(resultBox(page), 'backgroundColor'), 'rgb(248, 215, 218)');
        assert.equal(await style(resultBox(page), 'color'), 'rgb(114, 28, 36)');
        assert.equal(await statusAfterSettings(page), `Status: ${text}`);
        await openSettingsTab(page, 'AI Assistant');
      });

      await step(t, 'an empty URL fails in the status line only', ['aiTestConnection'], async () => {
        await tab(page).getByLabel('Ollama URL').fill('');
        await runTest(page);
        assert.equal(await resultBox(page).count(), 0);
        assert.match(await statusAfterSettings(page), /^Status: ❌ Connection failed: ./);
        await openSettingsTab(page, 'AI Assistant');
      });

      await step(t, 'the help links reach the system browser and the page stays', ['open_external_url'], async () => {
        const address = page.url();
        await tab(page).getByRole('link', { name: 'ollama.com' }).click();
        await provider(page).selectOption('openai');
        await tab(page).getByRole('link', { name: 'OpenAI' }).click();
        await page.waitForFunction(() => window.__standIn.unsettled() === 0);
        const opened = (await callsFrom(page)).filter(([name]) => name === 'open_external_url');
        assert.deepEqual(opened, [
          ['open_external_url', { url: 'https://ollama.com' }],
          ['open_external_url', { url: 'https://platform.openai.com/api-keys' }],
        ]);
        assert.ok(existsSync(urlLog));
        assert.deepEqual(readFileSync(urlLog, 'utf8').trim().split('\n'), [
          'https://ollama.com',
          'https://platform.openai.com/api-keys',
        ]);
        assert.equal(page.url(), address);
      });

      await step(t, 'Save stores the values on screen; the key comes back after a reload and travels in no other call', ['aiSetSettings'], async () => {
        await provider(page).selectOption('openai');
        await tab(page).getByLabel('API Key').fill(KEY);
        await tab(page).getByLabel('Enable AI Assistant').check();
        await tab(page).getByRole('button', { name: 'Save AI Settings' }).click();
        await waitForCall(page, 'aiSetSettings');
        await page.waitForFunction(() => window.__standIn.unsettled() === 0);
        const calls = await callsFrom(page);
        const saves = calls.filter(([name]) => name === 'aiSetSettings');
        assert.deepEqual(saves, [
          ['aiSetSettings', { provider: 'openai', ollamaModel: 'mistral', ollamaUrl: '', openaiKey: KEY, enabled: true }],
        ]);
        assert.equal(
          calls.filter(([name, args]) => name !== 'aiSetSettings' && JSON.stringify(args).includes(KEY)).length,
          0,
        );
        const status = await statusAfterSettings(page);
        assert.equal(status, 'Status: AI settings saved');

        await page.reload();
        await page.waitForFunction(
          (count) => window.__standIn.log.length >= count && window.__standIn.unsettled() === 0,
          STARTUP_CALLS,
        );
        await openSettingsTab(page, 'AI Assistant');
        assert.equal(await provider(page).inputValue(), 'openai');
        assert.equal(await tab(page).getByLabel('API Key').inputValue(), KEY);
        assert.equal(await tab(page).getByLabel('Enable AI Assistant').isChecked(), true);
        await provider(page).selectOption('ollama');
        assert.equal(await tab(page).getByLabel('Model').inputValue(), 'mistral');
        const after = await callsFrom(page);
        assert.equal(after.filter(([, args]) => JSON.stringify(args).includes(KEY)).length, 0);
        assert.equal((await page.getByText(KEY).count()), 0);
      });
    });
  } finally {
    await ai.close();
  }
});
