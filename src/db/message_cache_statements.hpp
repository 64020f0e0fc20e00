// Statement helpers shared by the parts of the message cache; not for use
// outside src/db/message_cache_*.cpp.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "db/database.hpp"

namespace vantaro::db::cache_statements {

// A UID column: an integer that fits the 32 bits of an IMAP UID.
inline std::optional<std::uint32_t> read_uid(const Statement& st, int index) {
  auto value = st.integer(index);
  if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Resets a reused statement when the scope ends, whatever path it takes.
struct ResetWhenDone {
  Statement& statement;
  ~ResetWhenDone() { statement.reset(); }
};

// Runs the statement `slot` holds, preparing it from `sql` on first use,
// with the values `bind` binds; the statement is reset whatever happens, so
// none stays running between rows. The error is the engine's text.
template <class Bind>
Result<void> run_reused(Database& db, std::unique_ptr<Statement>& slot, const char* sql, const Bind& bind) {
  if (!slot) {
    auto st = db.prepare(sql);
    if (!st) return std::move(st).take_error();
    slot = std::make_unique<Statement>(std::move(*st));
  }
  ResetWhenDone done{*slot};
  slot->clear_bindings();
  bind(*slot);
  return slot->run();
}

// The statement `select_columns` (a SELECT ... FROM mail_messages with the
// row's key as ?1 to ?3) stepped onto the row of one cached message; the
// error is the engine's text, or "Query returned no rows".
inline Result<Statement> one_message_row(Database& db, std::string_view select_columns,
                                         const std::string& account_id, const std::string& mailbox,
                                         std::uint32_t uid) {
  auto st = db.prepare(std::string(select_columns) +
                       " WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3");
  if (!st) return std::move(st).take_error();
  st->bind_all(account_id, mailbox, uid);
  auto row = st->step();
  if (!row) return std::move(row).take_error();
  if (!*row) return Err("Query returned no rows");
  return std::move(*st);
}

}  // namespace vantaro::db::cache_statements
