import { describe, expect, it, vi } from 'vitest';
import { chooseBridge, installBridge, startTheme } from './index.js';
import { createHttpBridge } from './http.js';
import { createMockBridge } from './mock.js';

const at = (search) => ({ search });

describe('choosing the bridge', () => {
  it('inside the desktop host always uses the host, whatever the page address says', async () => {
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    for (const search of ['', '?bridge=http://127.0.0.1:4100']) {
      const host = { invoke: vi.fn(async () => 'es'), operation: vi.fn(async () => null) };
      await expect(chooseBridge(at(search), host).invoke('languageGet')).resolves.toBe('es');
      expect(host.invoke).toHaveBeenCalledWith('languageGet', {});
    }
    expect(fetchSpy).not.toHaveBeenCalled();
    fetchSpy.mockRestore();
  });

  it('outside the host uses the test bridge named by ?bridge=', async () => {
    const fetchSpy = vi.spyOn(globalThis, 'fetch').mockResolvedValue({
      json: async () => ({ status: 'resolved', value: 'en' }),
    });
    await expect(chooseBridge(at('?bridge=http://127.0.0.1:4100'), undefined).invoke('languageGet')).resolves.toBe(
      'en',
    );
    expect(fetchSpy.mock.calls[0][0]).toBe('http://127.0.0.1:4100/invoke');
    fetchSpy.mockRestore();
  });

  it('hands over the stored theme text only from the desktop host', () => {
    const host = (value) => ({ invoke: vi.fn(), operation: vi.fn(), startTheme: value });
    // [bridge, expected text]
    const cases = [
      [chooseBridge(at(''), host('{"bodyBackground":"#1a1a1a"}')), '{"bodyBackground":"#1a1a1a"}'],
      [chooseBridge(at(''), host(null)), null],
      [chooseBridge(at(''), host({ bodyBackground: '#1a1a1a' })), null],
      [chooseBridge(at(''), { invoke: vi.fn(), operation: vi.fn() }), null],
      [chooseBridge(at(''), undefined), null],
      [chooseBridge(at('?bridge=http://127.0.0.1:4100'), undefined), null],
      [createMockBridge(), null],
    ];
    for (const [bridge, expected] of cases) {
      installBridge(bridge);
      expect(startTheme()).toBe(expected);
    }
    installBridge(null);
  });

  it('never falls back to HTTP: without the host every call rejects with a text', async () => {
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    const bridge = chooseBridge(at(''), undefined);
    await expect(bridge.invoke('languageGet', {})).rejects.toBe('The desktop host is not available');
    await expect(bridge.operation('window.close')).rejects.toBe('The desktop host is not available');
    expect(fetchSpy).not.toHaveBeenCalled();
    fetchSpy.mockRestore();
  });

  it.each([
    ['http://127.0.0.1:4100', true],
    ['http://localhost:4100', true],
    ['http://[::1]:4100', true],
    ['http://127.0.0.1', false],
    ['https://127.0.0.1:4100', false],
    ['http://192.168.1.5:4100', false],
    ['http://example.org:4100', false],
    ['not a url', false],
  ])('accepts only a loopback HTTP test bridge with a port: %s', async (address, accepted) => {
    const fetchImpl = vi.fn(async () => ({ json: async () => ({ status: 'resolved', value: 'en' }) }));
    const call = createHttpBridge(address, fetchImpl).invoke('languageGet', {});
    if (accepted) {
      await expect(call).resolves.toBe('en');
      expect(fetchImpl.mock.calls[0][0]).toBe(`${new URL(address).origin}/invoke`);
      expect(JSON.parse(fetchImpl.mock.calls[0][1].body)).toEqual({ cmd: 'languageGet', args: {} });
    } else {
      await expect(call).rejects.toMatch(/^Refusing the test bridge address/);
      expect(fetchImpl).not.toHaveBeenCalled();
    }
  });

  it('turns every failure of the test bridge into a rejection with a text', async () => {
    const answers = [
      async () => ({ json: async () => ({ status: 'rejected', value: 'Command nope not found' }) }),
      async () => {
        throw new TypeError('Failed to fetch');
      },
    ];
    const bridge = createHttpBridge('http://127.0.0.1:4100', (...a) => answers.shift()(...a));
    await expect(bridge.invoke('nope', {})).rejects.toBe('Command nope not found');
    await expect(bridge.invoke('languageGet', {})).rejects.toBe('TypeError: Failed to fetch');
  });
});
