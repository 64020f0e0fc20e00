/*
 * Answers the device-sync commands by reading and changing the sync state in the local store, and
 * hands the full exchange with the service to run_sync_roundtrip. Collecting changes, marking rows
 * and stamping the sync time are also commands of their own, so a caller can take those steps
 * separately. Commands that return data report an error as a failed command, while those that only
 * change state answer with a result whose success flag is false.
 */
#include "app/commands/commands.hpp"
#include "app/commands/sync_roundtrip.hpp"
#include "app/commands/sync_wire.hpp"
#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/sync_rows.hpp"
#include "db/sync_state.hpp"
#include "db/time_text.hpp"
#include "platform/credential_store.hpp"

namespace vantaro::commands {

// Device sync: the sync state of this device, the collection and marking
// of change rows, and the round trip with the sync service.

namespace {

CommandOutput result(bool ok, std::string message) {
  return CommandOutput::of(command_result(ok, std::move(message)));
}

// Adds one "updated_" key per sync table, named after the table's list key. The failure answer
// passes empty counts through the same loop, so it carries the same keys as a success.
Json mark_result(bool ok, std::string message, const db::SyncCounts& counts) {
  Json out = command_result(ok, std::move(message));
  for (std::size_t t = 0; t < db::kSyncTableCount; ++t) {
    out[std::string("updated_") + db::sync_tables()[t].list_key] = counts[t];
  }
  return out;
}

}  // namespace

// Not a pure read: a store without a device id gets one here.
VANTARO_COMMAND(syncGetState) {
  (void)args;
  (void)app;
  auto db = db::open_database();
  if (!db) return CommandOutput::fail(db.error());
  Json out = Json::object();
  out["device_id"] = db::get_or_create_device_id(*db);
  auto last = db::read_last_sync_at(*db);
  // Null tells the caller that no last sync time was read.
  out["last_sync_at"] = last ? Json(*last) : Json(nullptr);
  return CommandOutput::of(std::move(out));
}

VANTARO_COMMAND(syncBootstrapLocalData) {
  (void)args;
  (void)app;
  auto db = db::open_database();
  if (!db) return result(false, db.error());
  // The identity comes first, so a fresh store has one whatever the answer.
  const std::string device_id = db::get_or_create_device_id(*db);
  const std::string now = db::now_rfc3339();
  // A false return is answered as sync being off, and the success text is not reached.
  if (!db::mark_all_pending_if_enabled(*db, device_id, now)) {
    return result(false, "Sync is not enabled");
  }
  return result(true, "Local data marked pending for bootstrap sync");
}

VANTARO_COMMAND(syncCollectPendingChanges) {
  (void)args;
  (void)app;
  auto changes = db::collect_pending_changes();
  if (!changes) return CommandOutput::fail(changes.error());
  return CommandOutput::of(pending_changes_json(*changes));
}

VANTARO_COMMAND(syncMarkRowsSynced) {
  (void)app;
  const auto& input = args.get<SyncMarkRowsSyncedInput>("input");
  // The lists are matched by position, not by name, so this order has to follow that of
  // SyncIdLists; a swap would send ids to the wrong table.
  const db::SyncIdLists ids = {input.account_ids,      input.contact_ids,
                               input.vendor_ids,       input.sorting_rule_ids,
                               input.saved_theme_ids,  input.virtual_folder_ids};
  auto counts = db::mark_rows_synced(ids);
  if (!counts) return CommandOutput::of(mark_result(false, counts.error(), {}));
  return CommandOutput::of(mark_result(true, "Rows marked as synced", *counts));
}

// Unlike the bootstrap command, this one does not answer that sync is disabled; it reports the
// store's own error.
VANTARO_COMMAND(syncMarkAllPending) {
  (void)args;
  (void)app;
  auto db = db::open_database();
  if (!db) return result(false, db.error());
  const std::string device_id = db::get_or_create_device_id(*db);
  auto marked = db::mark_all_rows_pending(*db, device_id, db::now_rfc3339());
  if (!marked) return result(false, marked.error());
  return result(true, "All items marked for sync");
}

// Stamps the current time as the last sync and marks no rows; that is left to syncMarkRowsSynced.
VANTARO_COMMAND(syncMarkComplete) {
  (void)args;
  (void)app;
  auto db = db::open_database();
  if (!db) return result(false, db.error());
  auto done = db::set_last_sync_at(*db, db::now_rfc3339());
  if (!done) return result(false, done.error());
  return result(true, "Sync state updated");
}

VANTARO_COMMAND(syncRoundtrip) {
  (void)args;
  (void)app;
  // The address and token are read anew on every call, and a missing one ends the command before
  // any row is collected.
  auto config = read_sync_config(platform::system_credential_store());
  if (!config) return CommandOutput::fail(config.error());
  return CommandOutput::from(run_sync_roundtrip(*config));
}

}  // namespace vantaro::commands
