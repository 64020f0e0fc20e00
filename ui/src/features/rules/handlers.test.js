import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../test/store.js';
import { installBridge } from '../../bridge/index.js';
import { createMockBridge, heldAnswer } from '../../bridge/mock.js';
import { failureCases } from '../../test/answers.js';
import { LOCAL_DATA_CHANGED } from '../../shared/localDataChanged.js';
import { deleteSortingRule, openRuleEditor, saveSortingRule, setRuleField, toggleSortingRule } from './handlers.js';
import { askConfirm, showNotice } from '../../dialogs/PageDialogs.jsx';

// The page's own dialogs, answered by each test.
vi.mock('../../dialogs/PageDialogs.jsx', () => ({ askConfirm: vi.fn(), askText: vi.fn(), showNotice: vi.fn() }));

vi.mock('../mail/mailbox/index.js', async (importOriginal) => ({
  ...(await importOriginal()),
  refreshHeaders: vi.fn(async () => {}),
}));

// The mocked header refresh, as the app hands it to the rules.
const { refreshHeaders } = createAppStore().actions;

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const stored = {
  id: 'r1',
  name: 'Receipts',
  description: 'd',
  folder: 'Receipts',
  keywords: '["receipt","order"]',
  match_from: true,
  match_subject: true,
  match_body: false,
  require_trusted_vendor: false,
  ai_enabled: true,
  ai_prompt: 'kept',
  priority: 5,
  enabled: true,
  stop_on_match: false,
  auto_delete_days: 0,
  is_system: false,
};

let bridge;
let store;
let changed;
const onChanged = () => changed.push('local-data-changed');
function setUp(handlers, state = {}) {
  bridge = createMockBridge({
    sortingRulesList: () => ({ ok: true, message: 'Loaded 1 sorting rules', rules: [stored] }),
    imapClearCache: () => ({ ok: true, message: 'Cache cleared' }),
    ...handlers,
  });
  installBridge(bridge);
  store = createAppStore(state);
}
const calls = () => bridge.calls.map(({ name, args }) => [name, args]);

beforeEach(() => {
  changed = [];
  window.addEventListener(LOCAL_DATA_CHANGED, onChanged);
  refreshHeaders.mockClear();
});
afterEach(() => {
  window.removeEventListener(LOCAL_DATA_CHANGED, onChanged);
  vi.restoreAllMocks();
});

describe('openRuleEditor', () => {
  it('opens a stored rule with its keywords as text, a new one with the defaults', () => {
    setUp({});
    openRuleEditor(store, stored);
    expect(store.get()).toMatchObject({ editorModal: 'sorting-rule', editingRule: stored });
    expect(store.get().ruleForm).toEqual({ ...stored, keywords: 'receipt, order' });
    openRuleEditor(store);
    expect(store.get().editingRule).toBe(null);
    expect(store.get().ruleForm).toMatchObject({ id: '', keywords: '', match_body: true, enabled: true, priority: 0 });
  });
});

describe('saveSortingRule', () => {
  it('sends the form untrimmed with is_system and the keywords as JSON, then reloads, clears the cache and refreshes', async () => {
    setUp({ sortingRulesUpsert: () => ({ ok: true, message: 'Rule created' }) }, { activeAccountId: 'acc', selectedMailbox: 'Archive' });
    openRuleEditor(store);
    setRuleField(store, 'name', ' Receipts ');
    setRuleField(store, 'folder', 'Bills ');
    setRuleField(store, 'keywords', ' receipt, ,order ,invoice ,');
    setRuleField(store, 'ai_prompt', 'hidden but kept');
    await saveSortingRule(store);
    expect(store.get()).toMatchObject({ editorModal: 'none', statusText: 'Loaded 1 sorting rules', sortingRules: [stored] });
    await settle();
    const [upsert, list, clear] = calls();
    expect(upsert).toEqual([
      'sortingRulesUpsert',
      {
        rule: {
          ...store.get().ruleForm,
          name: ' Receipts ',
          folder: 'Bills ',
          keywords: '["receipt","order","invoice"]',
          ai_prompt: 'hidden but kept',
          is_system: false,
        },
      },
    ]);
    expect(list).toEqual(['sortingRulesList', {}]);
    expect(clear).toEqual(['imapClearCache', { accountId: 'acc', mailbox: 'Archive' }]);
    expect(refreshHeaders).toHaveBeenCalledTimes(1);
  });

  it('returns before the cache clearing has answered, and refreshes after it even when it is refused', async () => {
    const clearing = heldAnswer();
    setUp(
      { sortingRulesUpsert: () => ({ ok: true, message: 'Rule updated' }), imapClearCache: () => clearing.promise },
      { activeAccountId: 'acc' },
    );
    openRuleEditor(store, stored);
    await saveSortingRule(store);
    expect(refreshHeaders).not.toHaveBeenCalled();
    clearing.reject('imapClearCache failed(invoke): boom');
    await settle();
    expect(refreshHeaders).toHaveBeenCalledTimes(1);
  });

  it('without an account refreshes at once, with no cache clearing', async () => {
    setUp({ sortingRulesUpsert: () => ({ ok: true, message: 'Rule created' }) });
    openRuleEditor(store, stored);
    await saveSortingRule(store);
    expect(calls().map(([name]) => name)).toEqual(['sortingRulesUpsert', 'sortingRulesList']);
    expect(refreshHeaders).toHaveBeenCalledTimes(1);
  });

  it.each(
    failureCases(
      'Failed to save rule: disk full',
      'Failed to save rule: ',
      'invalid args `rule` for command `sortingRulesUpsert`: out of range',
    ),
  )('%s: the status tells, the editor and form stay', async (_, answer, status) => {
    setUp({ sortingRulesUpsert: answer });
    openRuleEditor(store, stored);
    const form = store.get().ruleForm;
    await saveSortingRule(store);
    expect(store.get()).toMatchObject({ statusText: status, editorModal: 'sorting-rule', ruleForm: form });
    expect(calls().map(([name]) => name)).toEqual(['sortingRulesUpsert']);
    expect(refreshHeaders).not.toHaveBeenCalled();
  });
});

describe('toggleSortingRule', () => {
  it('reloads and refreshes after a change, and awaits both', async () => {
    setUp({ sortingRulesToggle: () => ({ ok: true, message: 'Rule disabled' }) });
    await toggleSortingRule(store, 'r1', false);
    expect(calls()).toEqual([
      ['sortingRulesToggle', { id: 'r1', enabled: false }],
      ['sortingRulesList', {}],
    ]);
    expect(refreshHeaders).toHaveBeenCalledTimes(1);
  });

  it.each(failureCases('Failed to toggle rule: locked', 'Failed to toggle rule: '))(
    '%s: the list stays',
    async (_, answer, status) => {
    setUp({ sortingRulesToggle: answer }, { sortingRules: [stored] });
    await toggleSortingRule(store, 'r1', false);
    expect(store.get()).toMatchObject({ statusText: status, sortingRules: [stored] });
    expect(refreshHeaders).not.toHaveBeenCalled();
    },
  );
});

describe('deleteSortingRule', () => {
  it('asks first; cancel calls nothing', async () => {
    setUp({});
    const confirm = vi.mocked(askConfirm).mockResolvedValue(false);
    await deleteSortingRule(store, 'r1');
    expect(confirm).toHaveBeenCalledWith({ title: 'dialogs.delete_rule' });
    expect(bridge.calls).toEqual([]);
  });

  it('deletes, reloads, refreshes and tells the sync loop', async () => {
    setUp({ sortingRulesDelete: () => ({ ok: true, message: 'Rule deleted' }) });
    vi.mocked(askConfirm).mockResolvedValue(true);
    await deleteSortingRule(store, 'r2');
    expect(calls()).toEqual([
      ['sortingRulesDelete', { id: 'r2' }],
      ['sortingRulesList', {}],
    ]);
    expect(refreshHeaders).toHaveBeenCalledTimes(1);
    expect(changed).toEqual(['local-data-changed']);
  });

  it.each(failureCases('Cannot delete system rules. Disable them instead.', 'Failed to delete rule: '))(
    '%s: the status only',
    async (_, answer, status) => {
    setUp({ sortingRulesDelete: answer });
    vi.mocked(askConfirm).mockResolvedValue(true);
    await deleteSortingRule(store, 'system-rule-vendors');
    expect(store.get().statusText).toBe(status);
    expect(changed).toEqual([]);
    expect(refreshHeaders).not.toHaveBeenCalled();
    },
  );
});
