// Loads the trusted vendors, reporting progress in the status; a failed
// load keeps the list it had.
import { loadListInto, vendorsList } from '../../api/commands.js';

export const loadVendors = (store) =>
  loadListInto(store, {
    call: vendorsList,
    progress: 'Loading vendors...',
    lead: 'vendorsList failed(invoke): ',
    resultKey: 'vendors',
    field: 'vendors',
  });
