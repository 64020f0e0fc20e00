import { afterEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../../i18n/index.js';
import { buttonNamed, click, labelled, typeInto } from '../../test/fields.js';
import { mountPage } from '../../test/page.jsx';
import { settle } from '../../test/render.js';
import { emptyRuleForm } from './state.js';

initI18n();

let page;
afterEach(async () => {
  await page?.view.unmount();
  page = undefined;
  vi.restoreAllMocks();
});

const rule = (id, name, extra = {}) => ({ ...emptyRuleForm(), id, name, description: `${name} mail`, folder: name, ...extra });

const BUILT_IN = [
  rule('system-rule-vendor-due-pay', 'Vendor Due and Pay', { is_system: true, priority: 50, keywords: '["invoice","due"]' }),
  rule('system-rule-vendor-promotions', 'Vendor Promotions', { is_system: true, priority: 49, ai_enabled: true }),
  rule('system-rule-vendors', 'Vendors', { is_system: true, priority: 48 }),
];

async function openTab(rules, handlers = {}) {
  page = await mountPage({
    state: { activeView: 'settings', settingsTab: 'sorting' },
    handlers: { sortingRulesList: () => ({ ok: true, message: `Loaded ${rules.length} sorting rules`, rules }), ...handlers },
  });
  return page.view.container.querySelector('[data-testid="sorting-tab"]');
}
const cards = (tab) => [...tab.querySelectorAll('[data-testid="rule-card"]')];

describe('the rule list', () => {
  it('shows the built-in rules with their badges and no trash', async () => {
    const tab = await openTab(BUILT_IN);
    expect(cards(tab)).toHaveLength(3);
    expect(cards(tab).every((card) => card.textContent.includes('SYSTEM'))).toBe(true);
    expect(cards(tab).map((card) => buttonNamed(card, `Delete rule: ${card.querySelector('span').textContent}`))).toEqual([
      undefined,
      undefined,
      undefined,
    ]);
    expect(cards(tab)[2].textContent).toContain('Priority: 48 • 0 keywords');
    const aiBadges = cards(tab).map((card) => [...card.querySelectorAll('span')].filter((s) => s.textContent === 'AI').length);
    expect(aiBadges).toEqual([0, 1, 0]);
  });

  it('hides "Block:" rules until Show Blocked, with the empty text even when some are hidden', async () => {
    const tab = await openTab([rule('b1', 'Block: spam@x.test'), rule('b2', 'Block: ads@y.test')]);
    expect(cards(tab)).toHaveLength(0);
    expect(tab.textContent).toContain('No sorting rules yet. Create one to get started!');
    await click(labelled(tab, 'Show Blocked'));
    expect(cards(tab)).toHaveLength(2);
    expect(cards(tab)[0].textContent).toContain('BLOCKED');
    expect(buttonNamed(cards(tab)[0], 'Delete rule: Block: spam@x.test')).toBeDefined();
  });

  it('seven keywords give five chips and "+2 more"', async () => {
    const tab = await openTab([rule('r', 'Many', { keywords: '["a","b","c","d","e","f","g"]', auto_delete_days: 1 })]);
    expect(tab.querySelectorAll('[data-testid="keyword-chip"]')).toHaveLength(5);
    expect(cards(tab)[0].textContent).toContain('+2 more');
    expect(cards(tab)[0].textContent).toContain('Priority: 0 • 7 keywords • Auto-delete: 1 day');
  });

  it('the tick box shows the stored state until the list is loaded again', async () => {
    const answers = [{ ok: false, message: 'Failed to toggle rule: locked' }, { ok: true, message: 'Rule disabled' }];
    const tab = await openTab([rule('r', 'Receipts')], { sortingRulesToggle: () => answers.shift() });
    const box = () => tab.querySelector('input[aria-label="Enabled: Receipts"]');
    await click(box());
    await settle();
    expect(page.store.get().statusText).toBe('Failed to toggle rule: locked');
    expect(box().checked).toBe(true);
    await click(box());
    await settle();
    // The reload still says enabled, and the box follows the list; without
    // an account the header refresh has the last word.
    expect(page.store.get().statusText).toBe('No account selected.');
    expect(box().checked).toBe(true);
    expect(page.bridge.calls.filter((c) => c.name === 'sortingRulesToggle').map((c) => c.args)).toEqual([
      { id: 'r', enabled: false },
      { id: 'r', enabled: false },
    ]);
  });
});

describe('the rule editor', () => {
  async function openEditor(rules = []) {
    const tab = await openTab(rules);
    await click(buttonNamed(tab, 'New Rule'));
    return page.view.container.querySelector('[data-testid="editor-pane"]');
  }

  it('Save waits for a name and a folder that are not blank', async () => {
    const pane = await openEditor();
    const save = () => buttonNamed(pane, 'Add Rule');
    expect(pane.textContent).toContain('New Sorting Rule');
    expect(save().disabled).toBe(true);
    await typeInto(labelled(pane, 'Rule Name'), '  ');
    await typeInto(labelled(pane, 'Folder'), 'Bills');
    expect(save().disabled).toBe(true);
    await typeInto(labelled(pane, 'Rule Name'), ' R ');
    expect(save().disabled).toBe(false);
  });

  it('number fields keep the leading integer, and a cleared field shows 0', async () => {
    const pane = await openEditor();
    const priority = labelled(pane, 'Priority');
    await typeInto(priority, '12.9');
    expect(page.store.get().ruleForm.priority).toBe(12);
    await typeInto(priority, '');
    expect(page.store.get().ruleForm.priority).toBe(0);
    expect(priority.value).toBe('0');
  });

  it('hiding the AI prompt keeps its text in the form', async () => {
    const pane = await openEditor();
    await click(labelled(pane, 'Enable AI for this rule'));
    await typeInto(labelled(pane, 'AI Prompt'), 'newsletters about cats');
    await click(labelled(pane, 'Enable AI for this rule'));
    expect(pane.textContent).not.toContain('AI Prompt');
    expect(page.store.get().ruleForm).toMatchObject({ ai_enabled: false, ai_prompt: 'newsletters about cats' });
  });

  it('an existing rule opens with its keywords as text and the update labels', async () => {
    const pane = await openTab([rule('r', 'Receipts', { keywords: '["receipt","order"]' })]).then(async (tab) => {
      await click(buttonNamed(tab, 'Edit Sorting Rule: Receipts'));
      return page.view.container.querySelector('[data-testid="editor-pane"]');
    });
    expect(pane.textContent).toContain('Edit Sorting Rule');
    expect(labelled(pane, 'Keywords').value).toBe('receipt, order');
    expect(buttonNamed(pane, 'Update Rule')).toBeDefined();
    await click(buttonNamed(pane, 'Cancel'));
    expect(page.store.get().editorModal).toBe('none');
  });
});
