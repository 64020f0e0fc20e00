// The sorting-rule editor in the settings detail pane. It edits the working
// copy `ruleForm`; nothing is stored before Save.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../store/store.js';
import { IconButton } from '../../controls/IconButton.jsx';
import { CloseIcon } from '../../controls/icons.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { panelHeaderStyle, panelTitleStyle } from '../../controls/panelLooks.js';
import { themedFieldStyle } from '../../controls/settingsLooks.js';
import { readableOn } from '../../theme/contrast.js';
import { drawingTheme } from '../../theme/drawingTheme.js';
import { closeRuleEditor, saveSortingRule, setRuleField } from './handlers.js';
import { leadingInteger, ruleFormComplete } from './ruleText.js';

const SECTION_LINE = { borderTop: '1px solid #eee', paddingTop: 14, marginTop: 6 };

const areaStyle = (theme, minHeight) => themedFieldStyle(theme, { width: '100%', minHeight, padding: 10, resize: 'vertical' });

// One row of the editor: the label column and the control column. `htmlFor`
// ties the label to its single control; rows of several tick boxes name
// their group instead.
function Row({ th, label, htmlFor, style, children }) {
  const labelStyle = { color: th.textSecondary, fontWeight: 500 };
  return (
    <div style={{ display: 'grid', gridTemplateColumns: '140px 1fr', gap: 10, alignItems: 'start', ...style }}>
      {htmlFor ? (
        <label htmlFor={htmlFor} style={labelStyle}>
          {label}
        </label>
      ) : (
        <div style={labelStyle}>{label}</div>
      )}
      <div role={htmlFor ? undefined : 'group'} aria-label={htmlFor ? undefined : label} style={{ minWidth: 0 }}>
        {children}
      </div>
    </div>
  );
}

function Tick({ form, field, label, store }) {
  return (
    <label style={{ display: 'flex', alignItems: 'center', gap: 6, cursor: 'pointer' }}>
      <input
        type="checkbox"
        checked={form[field] === true}
        onChange={(event) => setRuleField(store, field, event.target.checked)}
      />
      {label}
    </label>
  );
}

export function SortingRuleEditor({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const form = useAppState((state) => state.ruleForm);
  const editing = useAppState((state) => state.editingRule) != null;
  const ids = { name: useId(), description: useId(), folder: useId(), keywords: useId(), priority: useId(), prompt: useId(), days: useId() };
  const hint = { fontSize: 12, color: th.textSecondary, marginTop: 4 };
  const text = (field) => ({
    value: form[field] ?? '',
    onChange: (event) => setRuleField(store, field, event.target.value),
  });
  const number = (field) => ({
    type: 'number',
    value: form[field] ?? 0,
    onChange: (event) => setRuleField(store, field, leadingInteger(event.target.value)),
  });
  return (
    <>
      <div style={panelHeaderStyle(theme)}>
        <div style={panelTitleStyle}>{t(editing ? 'settings.sorting.edit_rule' : 'settings.sorting.new_rule')}</div>
        <IconButton theme={theme} aria-label={t('common.close')} onClick={() => closeRuleEditor(store)}>
          <CloseIcon />
        </IconButton>
      </div>
      <div
        data-testid="rule-editor"
        style={{ flex: '1 1 auto', minHeight: 0, overflowY: 'auto', padding: 14, display: 'grid', gap: 14, alignContent: 'start' }}
      >
        <Row th={th} label={t('settings.sorting.rule_name')} htmlFor={ids.name}>
          <input
            id={ids.name}
            type="text"
            placeholder={t('settings.placeholders.rule_name')}
            {...text('name')}
            style={themedFieldStyle(theme, { width: '100%', height: 40 })}
          />
        </Row>
        <Row th={th} label={t('settings.sorting.description')} htmlFor={ids.description}>
          <textarea
            id={ids.description}
            placeholder={t('settings.placeholders.rule_description')}
            {...text('description')}
            style={areaStyle(theme, 60)}
          />
        </Row>
        <Row th={th} label={t('settings.sorting.folder')} htmlFor={ids.folder}>
          <input
            id={ids.folder}
            type="text"
            placeholder={t('settings.placeholders.folder')}
            {...text('folder')}
            style={themedFieldStyle(theme, { width: '100%', height: 40 })}
          />
        </Row>
        <Row th={th} label={t('settings.sorting.keywords')} htmlFor={ids.keywords}>
          <textarea
            id={ids.keywords}
            placeholder={t('settings.placeholders.keywords')}
            {...text('keywords')}
            style={areaStyle(theme, 80)}
          />
          <div style={hint}>{t('settings.sorting.keywords_hint')}</div>
        </Row>
        <Row th={th} label={t('settings.sorting.match_in')}>
          <div style={{ display: 'grid', gap: 6 }}>
            <Tick form={form} store={store} field="match_from" label={t('settings.sorting.match_from')} />
            <Tick form={form} store={store} field="match_subject" label={t('settings.sorting.match_subject')} />
            <Tick form={form} store={store} field="match_body" label={t('settings.sorting.match_body')} />
            <Tick
              form={form}
              store={store}
              field="require_trusted_vendor"
              label={t('settings.sorting.require_trusted_vendor')}
            />
          </div>
        </Row>
        <Row th={th} label={t('settings.sorting.priority')} htmlFor={ids.priority}>
          <input id={ids.priority} {...number('priority')} style={themedFieldStyle(theme, { width: 100, height: 40 })} />
          <div style={hint}>{t('settings.sorting.priority_hint')}</div>
        </Row>
        <Row th={th} label={t('settings.sorting.ai_assistant')} style={SECTION_LINE}>
          <Tick form={form} store={store} field="ai_enabled" label={t('settings.sorting.ai_enabled')} />
          {/* Hidden, the prompt keeps its text, and Save stores it. */}
          {form.ai_enabled === true && (
            <div style={{ marginTop: 8 }}>
              <label htmlFor={ids.prompt} style={{ display: 'block', fontSize: 13, color: readableOn(th.panelBackground, '#444', th.textSecondary), marginBottom: 4 }}>
                AI Prompt
              </label>
              <textarea
                id={ids.prompt}
                placeholder={t('settings.placeholders.ai_prompt')}
                {...text('ai_prompt')}
                style={areaStyle(theme, 100)}
              />
              <div style={hint}>{t('settings.sorting.ai_prompt_hint')}</div>
            </div>
          )}
        </Row>
        <Row th={th} label={t('settings.sorting.advanced')} style={SECTION_LINE}>
          <div style={{ display: 'grid', gap: 6 }}>
            <Tick form={form} store={store} field="enabled" label={t('settings.sorting.enabled')} />
            <Tick form={form} store={store} field="stop_on_match" label={t('settings.sorting.stop_on_match')} />
            <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
              <input
                id={ids.days}
                min={0}
                {...number('auto_delete_days')}
                style={themedFieldStyle(theme, { width: 80, height: 30 })}
              />
              <label htmlFor={ids.days} style={{ fontSize: 13 }}>
                {t('settings.sorting.auto_delete_days')}
              </label>
            </div>
          </div>
        </Row>
        <div
          style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, borderTop: '1px solid #eee', paddingTop: 10 }}
        >
          <PrimaryButton theme={theme} onClick={() => closeRuleEditor(store)}>
            Cancel
          </PrimaryButton>
          <PrimaryButton
            theme={theme}
            disabled={!ruleFormComplete(form)}
            onClick={() => saveSortingRule(store)}
            style={{ color: '#fff', fontWeight: 600, background: '#0066cc' }}
          >
            {t(editing ? 'settings.sorting.update_rule' : 'settings.sorting.add_rule')}
          </PrimaryButton>
        </div>
      </div>
    </>
  );
}
