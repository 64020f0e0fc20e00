// The one option list every folder chooser of the page offers: the active
// account's virtual folders (state.folderRecords), by name.

// The options are derived once per folderRecords list, so a component that
// subscribes to them redraws only when the list is replaced.
const optionsByRecords = new WeakMap();

export function selectFolderOptions(state) {
  const records = state.folderRecords;
  let options = optionsByRecords.get(records);
  if (!options) {
    options = Object.freeze(
      records.map((record) =>
        Object.freeze({ value: record.name, label: record.name, scope: record.scope, autoDeleteDays: record.autoDeleteDays }),
      ),
    );
    optionsByRecords.set(records, options);
  }
  return options;
}
