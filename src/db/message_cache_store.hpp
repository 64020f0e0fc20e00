// The message cache's rows (table mail_messages): listing a mailbox,
// storing fetched headers and whole messages, the flags, the folder and the
// removal of one message, and the list of deletions that are due. The row
// types here are shared by the other parts of the cache.
//
// Error rule: the writes of single rows drop a failure (the server still
// holds the mail, so a mail job goes on with the next message); the writers
// of runs (`MessageWriter`, `HeaderRowWriter`) give the engine's text, so a
// run can stop and say what it could not store; listings return the rows
// they could read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vantaro::db {

class Database;
class Statement;

// One message of a mailbox list, as the page shows it.
struct CachedHeader {
  std::uint32_t uid = 0;
  std::string subject;
  std::string from;  // the From header as stored
  std::string date;  // the Date header as stored
  bool seen = false;
  bool flagged = false;
  std::string folder;  // the virtual folder
};

// The header fields the header fetch stores for a message.
struct HeaderRow {
  std::string account_id;
  std::string mailbox;
  std::uint32_t uid = 0;
  std::string subject;
  std::string from_addr;
  std::string to_addr;
  std::string cc_addr;
  std::string date;
  bool seen = false;
  bool flagged = false;
};

// Every column of a cached message but fetched_at and updated_at, which the
// store sets itself: the header fields, then the bodies and the state.
struct CachedMessage : HeaderRow {
  std::string body_text;
  std::string body_html;
  bool has_html = false;
  std::string raw_source;  // bytes as received; stored as a BLOB, '' when empty
  std::int64_t size_bytes = 0;
  std::string folder;
  std::optional<std::string> matched_rule_id;
  std::int64_t security_score = 0;
  std::string security_level;
  std::string security_reasons;
  std::int64_t auto_delete_days = 0;
  std::string delete_after_at;
  std::string delete_status;
  std::int64_t delete_attempts = 0;
  std::string last_delete_error;
  std::string last_classified_at;
  std::int64_t needs_reclassify = 0;
};

// The folder the sorting chose for a header, with the deciding rule and
// its retention period in days (0 = keep).
struct HeaderClassification {
  std::string folder;
  std::optional<std::string> matched_rule_id;
  std::int64_t auto_delete_days = 0;
};

// Chooses the folder of a header from its From and Subject values. The
// store takes it as a parameter because the classification engine sits in a
// layer above this one.
using HeaderClassifier =
    std::function<HeaderClassification(std::string_view from, std::string_view subject)>;

// A message whose automatic deletion is due.
struct DueDeletion {
  std::string account_id;
  std::string mailbox;
  std::uint32_t uid = 0;
};

// The cached headers of a mailbox, highest UID first: 500 when `limit` is 0,
// else at most min(limit, 5000). Rows that cannot be read are left out; a
// failure while stepping ends the list with the rows read so far.
std::vector<CachedHeader> list_cached_headers(Database& db, std::string_view account_id,
                                              std::string_view mailbox, std::uint32_t limit);

// Stores a whole fetched message, replacing every column of a cached row;
// fetched_at and updated_at become now.
void upsert_message(Database& db, const CachedMessage& message);

// `upsert_message` for the messages of one run (the prefetch): the
// statement is prepared once, on the first message, and reset after every
// one, so none stays running between messages; each message is still its
// own commit. Use it on one thread, and only while its connection lives.
// A failed write gives the engine's text and stores nothing of the message.
class MessageWriter {
 public:
  explicit MessageWriter(Database& db);
  ~MessageWriter();
  MessageWriter(const MessageWriter&) = delete;
  MessageWriter& operator=(const MessageWriter&) = delete;

  Result<void> write(const CachedMessage& message);

 private:
  Database& db_;
  std::unique_ptr<Statement> upsert_;
};

// Sets \Seen and/or \Flagged (and updated_at); nothing happens when
// neither is given. A missing row changes nothing.
void update_message_flags(Database& db, std::string_view account_id, std::string_view mailbox,
                          std::uint32_t uid, std::optional<bool> seen, std::optional<bool> flagged);

// Stores a header fetched from the server. A cached row whose folder is set
// (not blank and not "INBOX") keeps that folder; any other row is sorted by
// `classify` with the From and Subject values, and a retention period of a
// day or more marks it 'pending' (with no delete_after_at yet). A row that
// is already cached keeps its bodies, source and security verdict, and a
// row already scheduled for deletion ('pending' with a delete_after_at)
// keeps its whole schedule.
void upsert_header_row(Database& db, const HeaderRow& row, const HeaderClassifier& classify);

// `upsert_header_row` for many headers in a row (a header fetch storing its
// headers in one transaction): its two statements are prepared once and
// reset after every header, so none stays running between headers. Use it
// on one thread, and only while its connection lives.
class HeaderRowWriter {
 public:
  explicit HeaderRowWriter(Database& db);
  ~HeaderRowWriter();
  HeaderRowWriter(const HeaderRowWriter&) = delete;
  HeaderRowWriter& operator=(const HeaderRowWriter&) = delete;

  // The error is the engine's text.
  Result<void> write(const HeaderRow& row, const HeaderClassifier& classify);

 private:
  struct Statements;
  std::unique_ptr<Statements> statements_;
};

// Moves one cached message to another virtual folder: `folder` and
// updated_at (now), nothing else of the row. A missing row changes nothing.
void set_message_folder(Database& db, std::string_view account_id, std::string_view mailbox,
                        std::uint32_t uid, std::string_view folder);

// Removes one cached message; a missing row is not an error.
void delete_cached_message(Database& db, std::string_view account_id, std::string_view mailbox,
                           std::uint32_t uid);

// At most 100 messages whose deletion is due ('pending' with a
// delete_after_at, read as an RFC 3339 date-time in its own offset, not later
// than now, and fewer than 5 failed attempts), the earliest instant first. A delete_after_at that is not an
// RFC 3339 date-time is never due. Empty when the query fails or a due row
// cannot be read.
std::vector<DueDeletion> list_due_deletions(Database& db);

}  // namespace vantaro::db
