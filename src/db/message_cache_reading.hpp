// Reading mail from the message cache: what the header fetch, the message
// view and the attachment download read, and the mailbox identity check.
// Every read is stepped to its end and its statement finalized before it
// returns, so no read holds the store's shared lock while the caller goes on
// to wait for a mail server.
//
// Error rule: where a failure can only mean "not cached" the answer is
// empty (nothing, false); where the caller must tell the user, the error is
// the engine's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "db/message_cache_store.hpp"

namespace vantaro::db {

class Database;
class Statement;

// The highest cached UID of a mailbox, where the next header fetch starts;
// nothing when there is no row, the maximum is 0 or less, or the query fails.
std::optional<std::int64_t> max_cached_uid(Database& db, std::string_view account_id,
                                           std::string_view mailbox);

// Deletes every cached row of a mailbox, whatever its folder or state.
// Gives the number of rows deleted, or the engine's error text.
Result<std::int64_t> clear_cached_mailbox(Database& db, std::string_view account_id,
                                          std::string_view mailbox);

// What a mailbox's UIDVALIDITY, as a select showed it, says about the
// cached rows of that mailbox.
enum class MailboxIdentity {
  First,      // no value was stored: it is now, the rows stay
  Same,       // the stored value: the rows name the server's messages
  Changed,    // another value: the rows and their deletion schedules were dropped
};

// The UIDVALIDITY stored for (account, mailbox): none when no value is
// stored, -1 for one that cannot be read, which matches none.
Result<std::optional<std::int64_t>> stored_uid_validity(Database& db, std::string_view account_id,
                                                        std::string_view mailbox);

// Compares `uid_validity` with the value stored for (account, mailbox) and
// stores it. On a change, every cached row of the mailbox (and with it its
// deletion schedule) is deleted in the same transaction, because their
// UIDs now name other messages. The engine's text on failure; nothing is
// changed then.
Result<MailboxIdentity> note_uid_validity(Database& db, std::string_view account_id,
                                          std::string_view mailbox, std::uint32_t uid_validity);

// True when a row for the message is cached.
bool is_cached(Database& db, std::string_view account_id, std::string_view mailbox, std::uint32_t uid);

// The columns the message view reads of a cached row.
struct CachedMessageView {
  std::string subject;
  std::string from_addr;
  std::string to_addr;
  std::string cc_addr;
  std::string date;
  std::string body_text;
  std::string body_html;
  std::int64_t has_html = 0;
  std::string raw_source;  // bytes, stored as TEXT or BLOB
  std::int64_t security_score = 0;
  std::string security_level;
  std::string security_reasons;
};

// The cached row of one message; nothing when there is none, the query
// fails, or a column holds NULL or a value of another type (the source may
// be TEXT or BLOB).
std::optional<CachedMessageView> read_cached_message(Database& db, std::string_view account_id,
                                                     std::string_view mailbox, std::uint32_t uid);

// The cached source of one message as bytes (TEXT or BLOB). The error is the
// engine's text, "Query returned no rows" for a missing row, or the column
// type fault.
Result<std::string> read_raw_source(Database& db, std::string_view account_id, std::string_view mailbox,
                                    std::uint32_t uid);

}  // namespace vantaro::db
