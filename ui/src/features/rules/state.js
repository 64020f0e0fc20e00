// Fields of the sorting-rule settings.
import { registerState } from '../../store/store.js';

export const emptyRuleForm = () => ({
  id: '',
  name: '',
  description: '',
  folder: '',
  keywords: '[]',
  match_from: true,
  match_subject: true,
  match_body: true,
  require_trusted_vendor: false,
  ai_enabled: false,
  ai_prompt: '',
  priority: 0,
  enabled: true,
  stop_on_match: false,
  auto_delete_days: 0,
  is_system: false,
});

export function rulesDefaults() {
  return {
    sortingRules: [],
    showBlockedRules: false,
    editingRule: null,
    ruleForm: emptyRuleForm(),
  };
}

registerState({ defaults: rulesDefaults });
