// Small pieces shared by the modules of the synced record tables: lists
// that leave out rows of unexpected types, the count that tells whether a
// record exists, the stamp of a local edit and the soft delete.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "db/accounts.hpp"
#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/time_text.hpp"

namespace vantaro::db {

// The stamp of one local edit: the current time, taken once, and this
// device's identity ("" while it has none).
inline EditStamp local_edit_stamp(Database& db) { return {now_rfc3339(), read_device_id(db)}; }

// Reads the text columns `first`, `first` + 1, ... of the current row into
// `fields`; the first conversion error otherwise (a column that is not TEXT).
inline Result<void> read_texts(const Statement& st, int first,
                               std::initializer_list<std::string*> fields) {
  int index = first;
  for (std::string* field : fields) {
    auto value = st.text(index++);
    if (!value) return std::move(value).take_error();
    *field = std::move(*value);
  }
  return Ok();
}

// Reads the rows of a prepared statement with `read`, which gives
// std::nullopt for a row whose values do not have the expected types: that
// row is left out. A failure while stepping ends the list with the rows read
// so far; when it is the first step and `query_failed_prefix` is given, the
// list fails with that prefix and the engine's text instead.
template <class T, class Read>
Result<std::vector<T>> read_rows(Statement& st, Read read,
                                 const char* query_failed_prefix = nullptr) {
  std::vector<T> rows;
  for (bool first = true;; first = false) {
    auto row = st.step();
    if (!row) {
      if (first && query_failed_prefix != nullptr) {
        return Err(std::string(query_failed_prefix), row.failure());
      }
      break;
    }
    if (!*row) break;
    if (std::optional<T> value = read(st)) rows.push_back(std::move(*value));
  }
  return rows;
}

// All or nothing: the rows of a prepared statement read with `read`, or no
// rows at all when any step fails or any row does not convert.
template <class T, class Read>
std::vector<T> read_all_rows_or_none(Statement& st, Read read) {
  std::vector<T> rows;
  while (true) {
    auto row = st.step();
    if (!row) return {};
    if (!*row) break;
    std::optional<T> value = read(st);
    if (!value) return {};
    rows.push_back(std::move(*value));
  }
  return rows;
}

// True when the one-value query `count_sql` (for example "SELECT COUNT(1)
// FROM vendors WHERE id = ?1") gives more than 0; a failing query gives
// false.
template <class... Values>
bool count_is_positive(Database& db, const char* count_sql, const Values&... values) {
  auto st = db.prepare(count_sql);
  if (!st) return false;
  st->bind_all(values...);
  auto row = st->step();
  if (!row || !*row) return false;
  return st->integer_or_zero(0) > 0;
}

// Soft delete of the live row with exactly this id in one of the synced
// record tables (`table` is the fixed name of that table, never outside
// input): deleted_at = updated_at = now, stamped as a local edit. No live row
// with the id is not an error. The error is the engine's text.
inline Result<void> soft_delete_record(Database& db, const char* table, const std::string& id,
                                       const EditStamp& stamp) {
  return db.run(std::string("UPDATE ") + table +
                    " SET deleted_at = ?1, updated_at = ?1, sync_status = 'pending', "
                    "last_modified_device_id = ?2 WHERE id = ?3 AND deleted_at IS NULL",
                stamp.now, stamp.device_id, id);
}

}  // namespace vantaro::db
