// The six synced tables as device sync sees them: the change rows of their
// pending local edits (read by `collect_pending_changes`) and the marking
// of rows the sync service accepted.
//
// A change row holds the row type's columns in the row type's key order;
// every key is the name of the column it comes from. Passwords,
// sync_status and last_synced_at are never part of one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace vantaro::db {

class Database;

// How a column is read into a change row: text (TEXT holding valid UTF-8),
// text or null, integer (INTEGER, signed 64-bit), boolean (an INTEGER, true
// when not 0). Any other stored type is a conversion error.
enum class SyncKind { Text, OptText, Integer, Boolean };

struct SyncColumn {
  const char* name;
  SyncKind kind;
};

struct SyncTable {
  const char* list_key;  // key of its list in the collection, the request and the reply
  const char* table;     // table name
  const char* label;     // label of its failure texts
  const char* ids_key;   // key of its id list in the accepted lists and the mark input
  const char* condition; // which rows are pending
  std::vector<SyncColumn> columns;  // row type key order; `id` first
};

// Index of each table in `sync_tables()`, the order of collection, of the
// accepted lists and of the remote lists alike.
enum SyncTableIndex : std::size_t {
  kSyncAccounts = 0,
  kSyncContacts,
  kSyncVendors,
  kSyncSortingRules,
  kSyncSavedThemes,
  kSyncVirtualFolders,
  kSyncTableCount
};

const std::array<SyncTable, kSyncTableCount>& sync_tables();

struct SyncValue {
  enum class Kind { Text, Null, Integer, Boolean };
  Kind kind = Kind::Null;
  std::string text;
  std::int64_t integer = 0;
  bool boolean = false;
};

// One collected row: its values in the table's column order.
struct ChangeRow {
  std::vector<SyncValue> values;
  const std::string& id() const { return values[0].text; }
  // The updated_at the row carried when it was read.
  const std::string& updated_at(const SyncTable& table) const;
};

struct PendingChanges {
  std::string device_id;
  std::array<std::vector<ChangeRow>, kSyncTableCount> lists;
};

// Opens the store, takes (or creates) the device identity and reads every
// pending row of the six tables, `updated_at` ascending. The first failure
// ends it with no partial result: the text of `open_database`, or
// "{label} prepare failed: {}" / "{label} row failed: {}".
Result<PendingChanges> collect_pending_changes();

// Lists of ids, one per table in `sync_tables()` order.
using SyncIdLists = std::array<std::vector<std::string>, kSyncTableCount>;
using SyncCounts = std::array<std::uint64_t, kSyncTableCount>;

// Marks every listed id 'synced' with one last_synced_at for the call, by
// id alone, one UPDATE per id (duplicates update and count twice; a
// failing update counts 0 and is not reported). The error is the text of
// `open_database`.
Result<SyncCounts> mark_rows_synced(const SyncIdLists& ids);

// The round trip's marking: an accepted id is marked only when the request
// carried its row and only while the row's updated_at is still the one
// sent, so an edit made meanwhile stays pending. Runs in one IMMEDIATE
// transaction when it can be had (each update by itself otherwise). The
// error is the text of `open_database`.
Result<void> mark_sent_rows_synced(const SyncIdLists& accepted, const PendingChanges& sent);

// Marks every live row of the six tables pending (system folders never)
// with the stamp's device and time. A failing table is skipped and the
// others still tried; the engine's text of the first failure is given.
Result<void> mark_all_rows_pending(Database& db, const std::string& device_id, const std::string& now);

}  // namespace vantaro::db
