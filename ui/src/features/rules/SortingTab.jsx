// The sorting tab of the settings view: the header with the Show Blocked
// tick box and the New Rule button, then one card per visible rule.
import { memo, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../app/store.js';
import { CardActions } from '../../controls/CardActions.jsx';
import { PlusIcon } from '../../controls/icons.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { settingsCardStyle } from '../../controls/settingsLooks.js';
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

export const RuleCard = memo(function RuleCard({ rule, theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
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
          aria-label={`${t('settings.sorting.enabled')}: ${name}`}
          checked={rule.enabled === true}
          onChange={(event) => toggleSortingRule(store, rule.id, event.target.checked)}
        />
        <div style={{ flex: '1 1 auto', minWidth: 0 }}>
          <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 6 }}>
            <span style={{ fontSize: 14, fontWeight: 600 }}>{name}</span>
            {rule.is_system === true && <span style={buttonBadge(th)}>{t('settings.sorting.system')}</span>}
            {rule.ai_enabled === true && <span style={buttonBadge(th)}>AI</span>}
            {isBlockRule(rule) && (
              <span style={{ fontSize: 11, padding: '2px 6px', color: '#fff', background: th.dangerColor ?? '#dc3545' }}>
                {t('settings.sorting.blocked')}
              </span>
            )}
          </div>
          <div style={{ fontSize: 13 }}>{rule.description}</div>
          <div style={{ fontSize: 12 }}>{ruleSummaryLine(rule, t)}</div>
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
                  +{more} {t('settings.sorting.more')}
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
          editTitle={t('settings.sorting.edit_rule')}
          deleteTitle={t('settings.sorting.delete_rule')}
          onEdit={() => openRuleEditor(store, rule)}
          onDelete={rule.is_system === true ? null : () => deleteSortingRule(store, rule.id)}
        />
      </div>
    </div>
  );
});

export function SortingTab({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const rules = useAppState((state) => state.sortingRules);
  const showBlocked = useAppState((state) => state.showBlockedRules);
  const shown = useMemo(() => visibleRules(Array.isArray(rules) ? rules : [], showBlocked), [rules, showBlocked]);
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
        <div style={{ display: 'grid', gap: 12 }}>
          {shown.map((rule) => (
            <RuleCard key={rule.id} rule={rule} theme={theme} />
          ))}
        </div>
      )}
    </div>
  );
}
