import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { heldAnswer } from '../bridge/mock.js';
import { handleImapIdleEvent } from '../features/mail/idleEvents.js';
import i18n, { initI18n } from '../i18n/index.js';
import { act, settle } from '../test/render.js';
import { account, callNames, mountPage } from '../test/page.jsx';
import { deviceClassFor } from './deviceClass.js';

vi.mock('../features/mail/idleEvents.js', () => ({ handleImapIdleEvent: vi.fn() }));

initI18n();

const STARTUP_ORDER = [
  'syncRoundtrip',
  'accountList',
  'themeGetState',
  'contactsList',
  'vendorsList',
  'aiGetSettings',
  'sortingRulesList',
  'syncBootstrapLocalData',
  'event.listen',
  'languageGet',
  'virtualFolderList',
  // The start-up sync's round trip, once syncBootstrapLocalData answered.
  'syncRoundtrip',
];

const never = () => new Promise(() => {});

let page;
afterEach(async () => {
  await page?.view.unmount();
  page = undefined;
  vi.useRealTimers();
  vi.mocked(handleImapIdleEvent).mockClear();
  await i18n.changeLanguage('en');
});

describe('start-up under strict mode', () => {
  it('issues each start-up call once, in order, with its arguments', async () => {
    // The mail view's timers stay unfired, so only start-up calls are seen.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    page = await mountPage();
    expect(callNames(page.bridge)).toEqual(STARTUP_ORDER);
    const args = Object.fromEntries(page.bridge.calls.map((call) => [call.name, call.args]));
    expect(args.accountList).toEqual({});
    expect(args.virtualFolderList).toEqual({ accountId: '' });
    expect(args['event.listen']).toEqual({ event: 'imap_idle' });
    expect(page.store.get().statusText).toBe('Loaded 3 sorting rules');
  });

  it('leaves one live idle listener whose handler gets the events after the remount', async () => {
    page = await mountPage();
    expect(page.bridge.listening('imap_idle')).toBe(1);
    const tick = { accountId: 'a1', mailbox: 'INBOX', type: 'tick', message: '' };
    page.bridge.emit('imap_idle', tick);
    expect(handleImapIdleEvent).toHaveBeenCalledTimes(1);
    expect(vi.mocked(handleImapIdleEvent).mock.calls[0][1]).toEqual(tick);
  });

  it('runs the sync loop once at mount and again 30 000 ms after that run ends', async () => {
    vi.useFakeTimers();
    const loopRun = heldAnswer();
    const rounds = [loopRun.promise];
    page = await mountPage({ handlers: { syncRoundtrip: () => rounds.shift() ?? { ok: true } } });
    const roundTrips = () => callNames(page.bridge).filter((name) => name === 'syncRoundtrip').length;
    expect(roundTrips()).toBe(2);
    // The pause counts from the end of the run, however long it took.
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    loopRun.reject('Sync request failed: connection refused');
    await act(() => vi.advanceTimersByTimeAsync(29_999));
    expect(roundTrips()).toBe(2);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(roundTrips()).toBe(3);
    expect(callNames(page.bridge).at(-1)).toBe('syncRoundtrip');
  });

  it('a held answer delays no other call and no other answer', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const accounts = heldAnswer();
    page = await mountPage({ handlers: { accountList: () => accounts.promise } });
    expect(callNames(page.bridge)).toEqual(STARTUP_ORDER);
    expect(page.store.get().statusText).toBe('Loaded 3 sorting rules');
    expect(page.store.get().aiSettings.ollama_model).toBe('llama3');
    accounts.resolve({ ok: true, message: 'Loaded 1 accounts', accounts: [account('a1', 'Home')] });
    await settle();
    expect(page.store.get().activeAccountId).toBe('a1');
  });
});

describe('each start-up load by its answer', () => {
  const OLD = { id: 'old' };
  const A = account('a1', 'Home');
  const B = account('a2', 'Work');
  const AI = { provider: 'ollama', ollama_model: 'm', ollama_url: 'http://127.0.0.1:1', openai_key: '', enabled: true };
  const DEFAULT_AI = { provider: 'none', ollama_model: 'llama3', ollama_url: 'http://localhost:11434', openai_key: '', enabled: false };
  // The other start-up calls never answer, so only the one under test
  // changes the state. Their progress texts stand before it answers.
  const START_STATUS = 'Loading vendors...';
  const reject = (text) => () => Promise.reject(text);
  const okFalse = (message) => () => ({ ok: false, message });

  const cases = [
    ['accountList', () => ({ ok: true, message: 'Loaded 2 accounts', accounts: [A, B] }), { accounts: [A, B], activeAccountId: 'a1', statusText: START_STATUS }],
    ['accountList', () => ({ ok: true, message: 'Loaded 0 accounts' }), { accounts: [], activeAccountId: '', statusText: START_STATUS }],
    ['accountList', okFalse('DB open failed: unable to open database file'), { accounts: [], statusText: 'DB open failed: unable to open database file' }],
    ['accountList', okFalse(''), { accounts: [], statusText: 'Account list failed' }],
    ['accountList', reject('boom'), { accounts: [], statusText: 'Account list failed(invoke): boom' }],
    ['accountList', () => '', { accounts: [], statusText: 'Account list failed' }],
    ['accountList', () => 'fr', { accounts: [], statusText: 'Account list failed' }],
    ['contactsList', () => ({ ok: true, message: 'Loaded 0 contacts', contacts: [] }), { contacts: [], statusText: 'Loaded 0 contacts' }],
    ['contactsList', okFalse('DB prepare failed: no such table'), { contacts: [OLD], statusText: 'DB prepare failed: no such table' }],
    ['contactsList', okFalse(''), { contacts: [OLD], statusText: '' }],
    ['contactsList', reject('boom'), { contacts: [OLD], statusText: 'contactsList failed(invoke): boom' }],
    ['contactsList', () => '', { contacts: [OLD], statusText: '' }],
    ['contactsList', () => 'fr', { contacts: [OLD], statusText: '' }],
    ['vendorsList', () => ({ ok: true, message: 'Loaded 1 vendors', vendors: [{ id: 'v' }] }), { vendors: [{ id: 'v' }], statusText: 'Loaded 1 vendors' }],
    ['vendorsList', okFalse('DB query failed: disk I/O error'), { vendors: [OLD], statusText: 'DB query failed: disk I/O error' }],
    ['vendorsList', okFalse(''), { vendors: [OLD], statusText: '' }],
    ['vendorsList', reject('boom'), { vendors: [OLD], statusText: 'vendorsList failed(invoke): boom' }],
    ['vendorsList', () => '', { vendors: [OLD], statusText: '' }],
    ['vendorsList', () => 'fr', { vendors: [OLD], statusText: '' }],
    ['aiGetSettings', () => ({ ok: true, message: 'AI settings loaded', settings: AI }), { aiSettings: AI, statusText: START_STATUS }],
    ['aiGetSettings', () => ({ ok: true, message: 'AI settings loaded', settings: null }), { aiSettings: DEFAULT_AI, statusText: START_STATUS }],
    ['aiGetSettings', okFalse('Failed to load AI settings: x'), { aiSettings: DEFAULT_AI, statusText: START_STATUS }],
    ['aiGetSettings', okFalse(''), { aiSettings: DEFAULT_AI, statusText: START_STATUS }],
    ['aiGetSettings', reject('boom'), { aiSettings: DEFAULT_AI, statusText: START_STATUS }],
    ['aiGetSettings', () => '', { aiSettings: DEFAULT_AI, statusText: START_STATUS }],
    ['aiGetSettings', () => 'fr', { aiSettings: DEFAULT_AI, statusText: START_STATUS }],
    ['sortingRulesList', () => ({ ok: true, message: 'Loaded 3 sorting rules', rules: [{ id: 'r' }] }), { sortingRules: [{ id: 'r' }], statusText: 'Loaded 3 sorting rules' }],
    ['sortingRulesList', okFalse('Failed to prepare query: x'), { sortingRules: [OLD], statusText: 'Failed to prepare query: x' }],
    ['sortingRulesList', okFalse(''), { sortingRules: [OLD], statusText: '' }],
    ['sortingRulesList', reject('boom'), { sortingRules: [OLD], statusText: 'Failed to load sorting rules: boom' }],
    ['sortingRulesList', () => '', { sortingRules: [OLD], statusText: '' }],
    ['sortingRulesList', () => 'fr', { sortingRules: [OLD], statusText: '' }],
    ['languageGet', () => 'es', { language: 'es', statusText: START_STATUS }],
    ['languageGet', () => ({ ok: true, message: 'es' }), { language: 'en', statusText: START_STATUS }],
    ['languageGet', reject('DB open failed: x'), { language: 'en', statusText: START_STATUS }],
    ['languageGet', () => '', { language: 'en', statusText: START_STATUS }],
    // A code without a table is still applied; its texts come from English.
    ['languageGet', () => 'fr', { language: 'fr', statusText: START_STATUS }],
  ];

  it.each(cases)('%s answering %s', async (command, answer, expected) => {
    const handlers = Object.fromEntries(
      ['syncRoundtrip', 'accountList', 'themeGetState', 'contactsList', 'vendorsList', 'aiGetSettings', 'sortingRulesList', 'syncBootstrapLocalData', 'languageGet', 'virtualFolderList'].map((name) => [name, never]),
    );
    handlers[command] = answer;
    // With an account active the mail view's 100 ms and 150 ms timers would
    // report too (on a loaded machine before the check); they stay unfired.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    page = await mountPage({ handlers, state: { contacts: [OLD], vendors: [OLD], sortingRules: [OLD] } });
    const state = { ...page.store.get(), language: i18n.language };
    for (const [key, value] of Object.entries(expected)) expect(state[key], key).toEqual(value);
  });
});

describe('unmount', () => {
  let added;
  beforeEach(() => {
    added = [];
    for (const target of [window, document]) {
      const add = target.addEventListener.bind(target);
      const remove = target.removeEventListener.bind(target);
      vi.spyOn(target, 'addEventListener').mockImplementation((type, fn, options) => {
        added.push({ target, type, fn });
        add(type, fn, options);
      });
      vi.spyOn(target, 'removeEventListener').mockImplementation((type, fn, options) => {
        added = added.filter((entry) => !(entry.target === target && entry.type === type && entry.fn === fn));
        remove(type, fn, options);
      });
    }
  });
  afterEach(() => vi.restoreAllMocks());

  it('ends every listener and timer, the idle subscription included', async () => {
    vi.useFakeTimers();
    page = await mountPage();
    const types = added.map((entry) => entry.type).sort();
    expect(types).toEqual(['keydown', 'local-data-changed', 'mousedown', 'mousemove', 'mouseup', 'open-compose', 'resize']);
    await page.view.unmount();
    await settle();
    expect(added).toEqual([]);
    expect(page.bridge.listening('imap_idle')).toBe(0);
    const before = page.bridge.calls.length;
    await vi.advanceTimersByTimeAsync(120_000);
    expect(page.bridge.calls.length).toBe(before);
    page = undefined;
  });

  it('ends an idle subscription that completes only after the unmount', async () => {
    const subscribed = heldAnswer();
    page = await mountPage({ handlers: { 'event.listen': () => subscribed.promise } });
    await page.view.unmount();
    await settle();
    subscribed.resolve(7);
    await settle();
    expect(callNames(page.bridge).slice(-1)).toEqual(['event.unlisten']);
    expect(page.bridge.listening('imap_idle')).toBe(0);
    page.bridge.emit('imap_idle', { accountId: 'a1', type: 'tick' });
    expect(handleImapIdleEvent).not.toHaveBeenCalled();
    page = undefined;
  });
});

describe('layout by window width', () => {
  it.each([
    [320, 'mobile'],
    [767, 'mobile'],
    [768, 'tablet'],
    [800, 'tablet'],
    [1023, 'tablet'],
    [1024, 'desktop'],
    [1400, 'desktop'],
  ])('%i px is %s', (width, deviceClass) => {
    expect(deviceClassFor(width)).toBe(deviceClass);
  });

  it('switches layout on resize and keeps the state', async () => {
    const resize = async (width) => {
      window.innerWidth = width;
      await act(async () => window.dispatchEvent(new Event('resize')));
    };
    await resize(700);
    page = await mountPage({
      width: 700,
      handlers: { accountList: () => ({ ok: true, message: '', accounts: [account('a1', 'Home')] }) },
    });
    const frame = () => page.view.container.querySelector('[data-testid="page-frame"]');
    expect(page.view.container.querySelector('[data-testid="mobile-shell"]')).not.toBeNull();
    expect(frame()).toBeNull();
    await resize(800);
    expect(frame()).not.toBeNull();
    expect(page.store.get().activeAccountId).toBe('a1');
    expect(frame().querySelector('button[title="Account"]').textContent).toContain('Home');
    await resize(767);
    expect(frame()).toBeNull();
    await resize(1024);
    expect(page.store.get().accounts).toHaveLength(1);
  });
});
