// The sorting tab of the settings view: the header with the Show Blocked
// tick box and the New Rule button, then one card per visible rule.
import { memo, useCallback, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../store/store.js';
import { CardActions } from '../../controls/CardActions.jsx';
import { PlusIcon } from '../../controls/icons.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { settingsCardStyle } from '../../controls/settingsLooks.js';
import { WindowedCards } from '../../controls/WindowedCards.jsx';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import { deleteSortingRule, openRuleEditor, toggleSortingRule } from './handlers.js';
import { isBlockRule, keywordChips, ruleSummaryLine, visibleRules } from './ruleText.js';

function buttonBadge(th) {
  return {
    fontSize: 11,
    padding: '2px 6px',
    background: th.buttonBackground,
    color: th.buttonText,
    border: solidLine(1, th.buttonBorder),
    borderRadius: th.borderRadius,
  };
}

// The texts every card shows, looked up once per drawing of the list (the
// card line's words through `t` itself).
export const ruleCardTexts = (t) => ({
  enabled: t('settings.sorting.enabled'),
  system: t('settings.sorting.system'),
  blocked: t('settings.sorting.blocked'),
  more: t('settings.sorting.more'),
  edit: t('settings.sorting.edit_rule'),
  remove: t('settings.sorting.delete_rule'),
  line: t,
});

// A card takes its texts and the store from the list, so that drawing it
// subscribes to nothing.
export const RuleCard = memo(function RuleCard({ rule, theme, texts, store }) {
  const th = drawingTheme(theme);
  const { shown, more } = keywordChips(rule.keywords);
  const name = String(rule.name ?? '');
  return (
    <div
      data-testid="rule-card"
      style={{ ...settingsCardStyle(theme, 14), opacity: rule.enabled ? 1 : 0.6 }}
    >
      <div style={{ display: 'flex', alignItems: 'flex-start', gap: 12 }}>
        {/* Shows the stored state: a change asks the back end, and the box
            follows when the list is loaded again. */}
        <input
          type="checkbox"
          aria-label={`${texts.enabled}: ${name}`}
          checked={rule.enabled === true}
          onChange={(event) => toggleSortingRule(store, rule.id, event.target.checked)}
        />
        <div style={{ flex: '1 1 auto', minWidth: 0 }}>
          <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 6 }}>
            <span style={{ fontSize: 14, fontWeight: 600 }}>{name}</span>
            {rule.is_system === true && <span style={buttonBadge(th)}>{texts.system}</span>}
            {rule.ai_enabled === true && <span style={buttonBadge(th)}>AI</span>}
            {isBlockRule(rule) && (
              <span style={{ fontSize: 11, padding: '2px 6px', color: '#fff', background: th.dangerColor ?? '#dc3545' }}>
                {texts.blocked}
              </span>
            )}
          </div>
          <div style={{ fontSize: 13 }}>{rule.description}</div>
          <div style={{ fontSize: 12 }}>{ruleSummaryLine(rule, texts.line)}</div>
          {shown.length > 0 && (
            <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4, marginTop: 4 }}>
              {shown.map((keyword, index) => (
                <span
                  // Keywords may repeat; their place tells them apart.
                  key={index}
                  data-testid="keyword-chip"
                  style={{ fontSize: 11, padding: '2px 6px', background: th.buttonBackground, color: th.buttonText }}
                >
                  {keyword}
                </span>
              ))}
              {more > 0 && (
                <span style={{ fontSize: 11, color: th.textSecondary }}>
                  +{more} {texts.more}
                </span>
              )}
            </div>
          )}
        </div>
        {/* Built-in rules can be edited (their edits do not last) but
            never deleted. */}
        <CardActions
          theme={theme}
          name={name}
          editTitle={texts.edit}
          deleteTitle={texts.remove}
          onEdit={() => openRuleEditor(store, rule)}
          onDelete={rule.is_system === true ? null : () => deleteSortingRule(store, rule.id)}
        />
      </div>
    </div>
  );
});

const ruleKey = (rule) => rule.id;

// Only the cards in and near the view are drawn, so hundreds of rules open
// as quickly as a few.
export function SortingTab({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const rules = useAppState((state) => state.sortingRules);
  const showBlocked = useAppState((state) => state.showBlockedRules);
  const shown = useMemo(() => visibleRules(Array.isArray(rules) ? rules : [], showBlocked), [rules, showBlocked]);
  const texts = useMemo(() => ruleCardTexts(t), [t]);
  const renderCard = useCallback(
    (rule) => <RuleCard rule={rule} theme={theme} texts={texts} store={store} />,
    [theme, texts, store],
  );
  return (
    <div data-testid="sorting-tab" style={{ display: 'grid', gap: 16 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', gap: 12, flexWrap: 'wrap' }}>
        <div>
          <div style={{ fontSize: 16, fontWeight: 600, marginBottom: 4, color: th.textSecondary }}>
            {t('settings.sorting.title')}
          </div>
          <div style={{ fontSize: 13, color: th.textSecondary }}>{t('settings.sorting.description_text')}</div>
        </div>
        <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
          <label style={{ display: 'flex', alignItems: 'center', gap: 6, fontSize: 13, cursor: 'pointer' }}>
            <input
              type="checkbox"
              checked={showBlocked === true}
              onChange={(event) => store.set({ showBlockedRules: event.target.checked })}
            />
            {t('settings.sorting.show_blocked')}
          </label>
          <PrimaryButton
            theme={theme}
            onClick={() => openRuleEditor(store)}
            style={{ display: 'inline-flex', alignItems: 'center', gap: 8 }}
          >
            <PlusIcon />
            {t('settings.sorting.new_rule_button')}
          </PrimaryButton>
        </div>
      </div>
      {shown.length === 0 ? (
        <div style={{ textAlign: 'center', padding: 40, color: th.textSecondary }}>{t('settings.sorting.empty')}</div>
      ) : (
        <WindowedCards entries={shown} keyOf={ruleKey} renderCard={renderCard} gap={12} />
      )}
    </div>
  );
}
