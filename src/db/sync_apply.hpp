// Storing the rows the sync service sends: one applier per synced table.
// Each reads the members of a remote row leniently (a missing member or one
// of the wrong kind takes its default), then stores the row with one
// insert-or-update keyed on id, marked 'synced' with last_synced_at = the
// row's own updated_at. The service's row wins over the local one, pending
// or not. Account passwords are never carried: a new account gets none, an
// existing one keeps them, except that a changed IMAP (or SMTP) host, port
// or user name empties that endpoint's stored password, so a password is
// never sent to a server it was not entered for.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "base/json_reader.hpp"
#include "base/result.hpp"
#include "db/database.hpp"
#include "db/sync_rows.hpp"

namespace vantaro::db {

// A member read as a boolean with default `d`: true/false; an integer that
// fits 64 bits gives false for 0, true otherwise; a string trimmed and
// lower-cased gives true for "1", "true", "yes" and false for "0",
// "false", "no"; anything else (absent, null, other numbers and strings,
// arrays, objects) gives d.
bool json_flag(const ArgValue* member, bool d);

// Applies remote rows of any of the six tables on one connection, keeping
// each table's statement prepared between rows. Errors are the kind's
// missing-id text ("remote contact missing id") or its failure text
// ("apply_remote_contact_row failed: {}").
class RemoteRowApplier {
 public:
  explicit RemoteRowApplier(Database& db) : db_(db) {}

  // `table` indexes sync_tables(). A virtual folder of scope exactly
  // "system" is skipped without writing.
  Result<void> apply(std::size_t table, const ArgValue& row);

 private:
  Database& db_;
  std::array<std::optional<Statement>, kSyncTableCount> statements_;
};

Result<void> apply_remote_account_row(Database& db, const ArgValue& row);
Result<void> apply_remote_sorting_rule_row(Database& db, const ArgValue& row);
Result<void> apply_remote_saved_theme_row(Database& db, const ArgValue& row);
Result<void> apply_remote_contact_row(Database& db, const ArgValue& row);
Result<void> apply_remote_vendor_row(Database& db, const ArgValue& row);
Result<void> apply_remote_virtual_folder_row(Database& db, const ArgValue& row);

}  // namespace vantaro::db
