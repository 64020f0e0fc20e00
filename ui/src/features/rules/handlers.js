// The sorting-rule settings' handlers. A rule change reaches the mail on
// screen through the header pipeline: the back end marks the cached mail
// for re-sorting, and `refreshHeaders` sorts it again.
import { imapClearCache, isOk, sortingRulesDelete, sortingRulesToggle, sortingRulesUpsert } from '../../api/commands.js';
import { callWithStatus } from '../../api/statusCall.js';
import { runWithOverlay } from '../../shared/overlay.js';
import { notifyLocalDataChanged } from '../../shared/localDataChanged.js';
import { loadSortingRules } from './loadSortingRules.js';
import { keywordsToForm, keywordsToStored } from './ruleText.js';
import { emptyRuleForm } from './state.js';
import { askConfirm } from '../../dialogs/PageDialogs.jsx';

export { loadSortingRules };

// What the editor holds for a new rule.
export const newRuleForm = () => ({ ...emptyRuleForm(), keywords: '' });

// Opens the editor on a copy of `rule` (its keywords as comma text), or on
// a new rule when none is given.
export function openRuleEditor(store, rule = null) {
  if (rule) {
    store.set({ ruleForm: { ...rule, keywords: keywordsToForm(rule.keywords) }, editingRule: rule, editorModal: 'sorting-rule' });
  } else {
    store.set({ ruleForm: newRuleForm(), editingRule: null, editorModal: 'sorting-rule' });
  }
}

export function setRuleField(store, key, value) {
  store.set((state) => ({ ruleForm: { ...state.ruleForm, [key]: value } }));
}

export const closeRuleEditor = (store) => store.set({ editorModal: 'none' });

// After a saved rule the selected mailbox's header cache is cleared, so its
// headers are fetched and sorted anew; neither step is waited for.
function resortAfterSave(store) {
  const { activeAccountId, selectedMailbox } = store.get();
  if (!activeAccountId) {
    store.actions.refreshHeaders(store);
    return;
  }
  imapClearCache({ accountId: activeAccountId, mailbox: selectedMailbox })
    .catch(() => {})
    .then(() => store.actions.refreshHeaders(store));
}

export function saveSortingRule(store) {
  return runWithOverlay(store, 'Saving rule...', async () => {
    const form = store.get().ruleForm;
    // Name, description, folder and prompt go as typed, untrimmed.
    const rule = { ...form, keywords: keywordsToStored(form.keywords) };
    const { result } = await callWithStatus(store, () => sortingRulesUpsert({ rule }), 'Failed to save rule: ');
    if (!isOk(result)) return;
    store.set({ editorModal: 'none' });
    await loadSortingRules(store);
    resortAfterSave(store);
  });
}

export function toggleSortingRule(store, id, enabled) {
  return runWithOverlay(store, enabled ? 'Enabling rule...' : 'Disabling rule...', async () => {
    const { result } = await callWithStatus(store, () => sortingRulesToggle({ id, enabled }), 'Failed to toggle rule: ');
    if (!isOk(result)) return;
    await loadSortingRules(store);
    await store.actions.refreshHeaders(store);
  });
}

export async function deleteSortingRule(store, id) {
  if (!(await askConfirm({ title: 'dialogs.delete_rule' }))) return;
  const { result } = await callWithStatus(store, () => sortingRulesDelete({ id }), 'Failed to delete rule: ');
  if (!isOk(result)) return;
  await loadSortingRules(store);
  await store.actions.refreshHeaders(store);
  notifyLocalDataChanged();
}
