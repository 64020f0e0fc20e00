// The sorting-rule, vendor and AI settings' components.
import { AiTab } from '../../features/ai/AiTab.jsx';
import { SortingRuleEditor } from '../../features/rules/SortingRuleEditor.jsx';
import { RuleCard, SortingTab } from '../../features/rules/SortingTab.jsx';
import { VendorEditor } from '../../features/vendors/VendorEditor.jsx';
import { VendorCard, VendorsTab } from '../../features/vendors/VendorsTab.jsx';

export default { SortingTab, RuleCard, SortingRuleEditor, VendorsTab, VendorCard, VendorEditor, AiTab };
