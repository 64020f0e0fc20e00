import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { heldAnswer } from '../../bridge/mock.js';
import { initI18n } from '../../i18n/index.js';
import { callNames, mountPage } from '../../test/page.jsx';
import { act } from '../../test/render.js';
import { createSyncLoop, LOCAL_DATA_CHANGED, LOCAL_EDIT_DELAY_MS, SYNC_PAUSE_MS } from './loop.js';
import { notifyLocalDataChanged } from '../../shared/localDataChanged.js';

// A loop on fake timers whose round trips answer from `answers` in turn
// (a function gives a promise; a plain value resolves). `log` records the
// round trips and the reloads with the fake clock's time.
function startLoop(answers = []) {
  const log = [];
  const target = new EventTarget();
  const reload = (name) => () => {
    log.push([name, Date.now()]);
    return Promise.resolve();
  };
  const dispose = createSyncLoop({
    roundtrip: () => {
      log.push(['roundtrip', Date.now()]);
      const next = answers.shift();
      return typeof next === 'function' ? next() : Promise.resolve(next ?? {});
    },
    reloads: Object.fromEntries(['vendors', 'contacts', 'sortingRules', 'accounts', 'themes'].map((n) => [n, reload(n)])),
    target,
    setTimer: (run, delay) => setTimeout(run, delay),
    clearTimer: (handle) => clearTimeout(handle),
  });
  const runs = () => log.filter(([name]) => name === 'roundtrip').map(([, at]) => at);
  return { log, runs, dispose, edit: () => target.dispatchEvent(new Event(LOCAL_DATA_CHANGED)) };
}

initI18n();

const advance = (ms) => vi.advanceTimersByTimeAsync(ms);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => vi.useRealTimers());

describe('the sync loop on fake timers', () => {
  it('idle: a run at once, then every 30 000 ms after the previous one ends, never sooner', async () => {
    const loop = startLoop();
    expect(loop.runs()).toEqual([0]);
    await advance(SYNC_PAUSE_MS - 1);
    expect(loop.runs()).toEqual([0]);
    await advance(1 + SYNC_PAUSE_MS);
    expect(loop.runs()).toEqual([0, 30000, 60000]);
    loop.dispose();
  });

  it('slow run: the pause counts from its end', async () => {
    const held = heldAnswer();
    const loop = startLoop([() => held.promise]);
    await advance(10000);
    held.resolve({});
    await advance(SYNC_PAUSE_MS - 1);
    expect(loop.runs()).toEqual([0]);
    await advance(1);
    expect(loop.runs()).toEqual([0, 40000]);
    loop.dispose();
  });

  it('burst: one run 5 000 ms after the last of three events, replacing the 30 000 ms timer', async () => {
    const loop = startLoop();
    await advance(1000);
    for (let i = 0; i < 3; i += 1) {
      loop.edit();
      await advance(2000);
    }
    // The last event came at 5 000 ms.
    await advance(LOCAL_EDIT_DELAY_MS - 2000 - 1);
    expect(loop.runs()).toEqual([0]);
    await advance(1);
    expect(loop.runs()).toEqual([0, 10000]);
    await advance(SYNC_PAUSE_MS);
    expect(loop.runs()).toEqual([0, 10000, 40000]);
    loop.dispose();
  });

  it.each([
    ['the run ends before the 5 000 ms', 3000],
    ['the 5 000 ms fire during the run', 8000],
  ])('event during a run: the next run 30 000 ms after it ends (%s)', async (_case, runLength) => {
    const held = heldAnswer();
    const loop = startLoop([() => held.promise]);
    await advance(1000);
    loop.edit();
    await advance(runLength - 1000);
    held.resolve({});
    await advance(SYNC_PAUSE_MS - 1);
    expect(loop.runs()).toEqual([0]);
    await advance(1);
    expect(loop.runs()).toEqual([0, runLength + SYNC_PAUSE_MS]);
    loop.dispose();
  });

  it('a rejected round trip is swallowed and retried 30 000 ms later, without reloads', async () => {
    const loop = startLoop([() => Promise.reject('Sync request failed: refused'), { remote_contacts: 1 }]);
    await advance(SYNC_PAUSE_MS);
    expect(loop.log.map(([name]) => name)).toEqual(['roundtrip', 'roundtrip', 'contacts']);
    loop.dispose();
  });

  it('no sync service: nothing is armed until a local edit, whose run goes on schedule once one is set', async () => {
    const loop = startLoop([
      () => Promise.reject('Sync is not configured: VANTARO_SYNC_URL is not set'),
      () => Promise.reject('Sync is not configured: no sync_token in the credential store'),
      {},
    ]);
    await advance(0);
    expect(vi.getTimerCount()).toBe(0);
    await advance(10 * SYNC_PAUSE_MS);
    expect(loop.runs()).toEqual([0]);
    loop.edit();
    await advance(LOCAL_EDIT_DELAY_MS);
    expect(loop.runs()).toEqual([0, 305000]);
    expect(vi.getTimerCount()).toBe(0);
    loop.edit();
    await advance(LOCAL_EDIT_DELAY_MS + SYNC_PAUSE_MS);
    expect(loop.runs()).toEqual([0, 305000, 310000, 340000]);
    loop.dispose();
  });

  it('dispose during a run: no listener, timer or later re-arm is left', async () => {
    const held = heldAnswer();
    const loop = startLoop([() => held.promise]);
    loop.dispose();
    held.resolve({ remote_vendors: 1 });
    await advance(0);
    loop.edit();
    expect(vi.getTimerCount()).toBe(0);
    await advance(10 * SYNC_PAUSE_MS);
    // The run in flight finished with its reload, then nothing.
    expect(loop.log.map(([name]) => name)).toEqual(['roundtrip', 'vendors']);
  });

  it.each([
    [{ remote_contacts: 2, remote_vendors: 0 }, ['contacts']],
    [{ remote_virtual_folders: 4 }, []],
    [{}, []],
    [null, []],
    [{ remote_vendors: null, remote_accounts: '3' }, []],
    [
      { remote_saved_themes: 1, remote_accounts: 1, remote_sorting_rules: 1, remote_contacts: 1, remote_vendors: 1 },
      ['vendors', 'contacts', 'sortingRules', 'accounts', 'themes'],
    ],
  ])('answer %j reloads %j in that order', async (answer, reloads) => {
    const loop = startLoop([answer]);
    await advance(0);
    expect(loop.log.slice(1).map(([name]) => name)).toEqual(reloads);
    loop.dispose();
  });

  it('each reload waits for the one before; a failing reload does not end the run', async () => {
    const log = [];
    const vendors = heldAnswer();
    const target = new EventTarget();
    const dispose = createSyncLoop({
      roundtrip: () => Promise.resolve({ remote_vendors: 1, remote_contacts: 1, remote_accounts: 1 }),
      reloads: {
        vendors: () => {
          log.push('vendors');
          return vendors.promise;
        },
        contacts: () => {
          log.push('contacts');
          throw new Error('contacts failed');
        },
        accounts: () => {
          log.push('accounts');
          return Promise.resolve();
        },
      },
      target,
      setTimer: (run, delay) => setTimeout(run, delay),
      clearTimer: (handle) => clearTimeout(handle),
    });
    await advance(5000);
    expect(log).toEqual(['vendors']);
    vendors.reject('vendorsList failed');
    await advance(0);
    expect(log).toEqual(['vendors', 'contacts', 'accounts']);
    // The pause starts once the reloads are done.
    expect(vi.getTimerCount()).toBe(1);
    dispose();
  });
});

describe('the sync loop of the mounted root (strict mode)', () => {
  let page;
  afterEach(async () => {
    await page?.view.unmount();
    page = undefined;
    vi.restoreAllMocks();
  });

  it('one loop and one listener live after the double mount: an edit brings one run 5 000 ms later', async () => {
    const listeners = [];
    const add = window.addEventListener.bind(window);
    const remove = window.removeEventListener.bind(window);
    vi.spyOn(window, 'addEventListener').mockImplementation((type, fn, options) => {
      if (type === LOCAL_DATA_CHANGED) listeners.push(fn);
      add(type, fn, options);
    });
    vi.spyOn(window, 'removeEventListener').mockImplementation((type, fn, options) => {
      if (type === LOCAL_DATA_CHANGED) listeners.splice(listeners.indexOf(fn), 1);
      remove(type, fn, options);
    });
    page = await mountPage({ handlers: { syncRoundtrip: () => ({ ok: true }) } });
    const roundTrips = () => callNames(page.bridge).filter((name) => name === 'syncRoundtrip').length;
    // The loop's first run and the start-up sequence's round trip.
    expect(roundTrips()).toBe(2);
    expect(listeners).toHaveLength(1);
    await act(() => advance(1000));
    notifyLocalDataChanged();
    await act(() => advance(LOCAL_EDIT_DELAY_MS - 1));
    expect(roundTrips()).toBe(2);
    await act(() => advance(1));
    expect(roundTrips()).toBe(3);
    await act(() => advance(SYNC_PAUSE_MS - 1));
    expect(roundTrips()).toBe(3);
    await page.view.unmount();
    page = undefined;
    expect(listeners).toHaveLength(0);
  });
});
