/*
 * Loads the sender, both bodies and the source of one cached message from a statement that
 * one_message_row has already stepped onto the row.
 */
#include "db/message_cache_spam.hpp"

#include <utility>

#include "db/database.hpp"
#include "db/message_cache_statements.hpp"
#include "db/record_rows.hpp"

namespace vantaro::db {

using cache_statements::one_message_row;

Result<UnsubscribeMessage> load_unsubscribe_message(Database& db, const std::string& account_id,
                                                    const std::string& mailbox, std::uint32_t uid) {
  auto st = one_message_row(
      db, "SELECT from_addr, body_text, body_html, raw_source FROM mail_messages", account_id,
      mailbox, uid);
  if (!st) return std::move(st).take_error();
  UnsubscribeMessage m;
  // The fields follow the SELECT order from column 0, which leaves raw_source at index 3.
  auto read = read_texts(*st, 0, {&m.from_addr, &m.body_text, &m.body_html});
  if (!read) return std::move(read).take_error();
  auto source = st->text_or_blob(3);
  if (!source) return std::move(source).take_error();
  m.raw_source = std::move(*source);
  return m;
}

}  // namespace vantaro::db
