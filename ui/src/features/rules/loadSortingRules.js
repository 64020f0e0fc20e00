// Loads the sorting rules; the status shows the back end's message either
// way, and a failed load keeps the rules it had.
import { loadListInto, sortingRulesList } from '../../api/commands.js';

export const loadSortingRules = (store) =>
  loadListInto(store, {
    call: sortingRulesList,
    lead: 'Failed to load sorting rules: ',
    resultKey: 'rules',
    field: 'sortingRules',
  });
