// The message cache (table mail_messages): the local copy of the mail, one
// row per (account, server mailbox, UID). Every statement on the table lives
// in this module.
//
// Each operation works on a connection its caller opened and owns, takes one
// now value per call for the time columns it writes, and opens no
// transaction of its own. None of them reports an error: a failing statement
// is discarded (a listing then returns what it has read, or nothing), so
// a mail job goes on with the next message.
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

// ---- Re-classification marks, folder retention and re-sorts ------------
// The statements on mail_messages behind the rule, folder, vendor and
// contact commands and the classification report. Like the other
// operations here they work on the caller's connection; failures are
// silent unless a function says otherwise.

// Marks every cached message, of every account and mailbox, for
// re-classification (needs_reclassify 0 -> 1; rows marked already are not
// written again). The error is the engine's text.
Result<void> mark_all_for_reclassify(Database& db);

// Schedules the deletion of the cached messages of `account_id` filed under
// exactly `folder` that have no schedule yet: delete_status 'pending',
// auto_delete_days = `days`, delete_after_at = their Date plus the days in
// the Date's own offset ('' when the Date cannot be read). Each message is
// its own statement; one that fails is skipped. When the selection cannot
// be read in full, nothing is scheduled. Does nothing for `days` below 1.
void schedule_folder_deletions(Database& db, const std::string& account_id,
                               const std::string& folder, std::int64_t days,
                               const std::string& now);

// A cached message whose sender text passed a re-sort's pre-filter.
struct ResortCandidate {
  std::string account_id;
  std::string mailbox;
  std::uint32_t uid = 0;
  std::string from_addr;
  std::string subject;
  std::string body_text;
};

// The cached messages, of every account and mailbox, whose ASCII-lowered
// sender text is LIKE `pattern`, read in full before the caller writes.
// Unreadable rows are left out; a failing step ends the list.
std::vector<ResortCandidate> find_resort_candidates(Database& db, const std::string& pattern);

// Files a re-sorted message under `folder` (updated_at = now). When that is
// not the folder it had, the deletion its old classification scheduled is
// cleared too (no matched rule, 0 days, status 'none', no due time); a
// re-sort never schedules one. The error is the engine's text.
Result<void> set_resorted_folder(Database& db, const ResortCandidate& message,
                                 const std::string& folder, const std::string& now);

// The columns of one cached message that the classification report reads.
struct ReportMessage {
  std::string from_addr;
  std::string subject;
  std::string body_text;
  std::string folder;
};

// The message (account, mailbox, UID); the error is the engine's text, or
// "Query returned no rows" when it is not cached.
Result<ReportMessage> load_report_message(Database& db, const std::string& account_id,
                                          const std::string& mailbox, std::uint32_t uid);

// ---- Reading mail: header fetch, message view, attachments ----------------
//
// Every read below is stepped to its end and its statement finalized before
// it returns, so no read holds the store's shared lock while the caller goes
// on to wait for a mail server.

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

// ---- Mailbox actions -------------------------------------------------------
// The cache side of the flag, move and delete commands: each mirrors a
// change the server has already accepted. Flag changes of single messages
// use update_message_flags, deletions delete_cached_message.

// Marks every cached message of one mailbox read (seen 1, updated_at now).
void mark_mailbox_read(Database& db, std::string_view account_id, std::string_view mailbox);

// Carries a cached message along with a move on the server. When the server
// reported the UID the message has in the target mailbox (`target_uid`),
// the row is copied to (account, target mailbox, that UID): subject, the
// three address fields, date, seen, flagged, and updated_at now. A row
// already there keeps its other columns; a new one takes the defaults (no
// bodies or source, folder INBOX, nothing scheduled). Then, for a
// `retention_days` above 0, the target row is scheduled for deletion:
// auto_delete_days, delete_after_at = its Date plus the days ('' when the
// Date cannot be read) and delete_status 'pending'. Without a target UID
// nothing is written there (the next header fetch of the target brings the
// message). The source row is removed in every case. A missing source row
// copies nothing; each step's failure is dropped.
void move_cached_message(Database& db, std::string_view account_id,
                         std::string_view source_mailbox, std::uint32_t source_uid,
                         std::string_view target_mailbox, std::optional<std::uint32_t> target_uid,
                         std::int64_t retention_days);

// ---- Mail jobs: prefetch, re-classification runs, deletion passes -------
// The statements behind the prefetch of raw sources, the three
// re-classification runs and the automatic deletion passes. Every read is
// stepped to its end (or reset) before the function returns, so none holds
// the store while its caller waits on a server.

// A cached message as a re-classification run reads it.
struct ReclassifyRow {
  std::uint32_t uid = 0;
  std::string from_addr;
  std::string subject;
  std::string body_text;
  std::string date;  // read by the stale run only
};

// Which rows a run reads, with ?1 = account and ?2 = mailbox:
// - Inbox: folder 'INBOX', highest UID first, at most 1000;
// - Stale: needs_reclassify = 1, highest UID first, at most 1000 (with date),
//   read through the index of the marked rows (idx_mail_messages_reclassify);
// - All: every row of the mailbox, in the store's order.
enum class ReclassifyScope { Inbox, Stale, All };

// The rows of one run, read in full. The error (the engine's text) means
// the query could not be prepared; parameters that cannot be bound, a
// failing step or a row that cannot be read (a UID outside 32 bits, a text
// column that holds no text) give the empty list.
Result<std::vector<ReclassifyRow>> read_reclassify_rows(Database& db, ReclassifyScope scope,
                                                        std::string_view account_id,
                                                        std::string_view mailbox);

// `folder` and updated_at = `now` of one message, nothing else; a missing
// row changes nothing and a failure is dropped.
void set_message_folder_at(Database& db, std::string_view account_id, std::string_view mailbox,
                           std::uint32_t uid, std::string_view folder, std::string_view now);

// The whole sorting result the stale run writes for one message.
struct Reclassification {
  std::string folder;
  std::optional<std::string> matched_rule_id;  // NULL when absent
  std::int64_t auto_delete_days = 0;
  std::string delete_after_at;
  std::string delete_status;
};

// Writes `r` with a fresh deletion state (0 attempts, no error),
// last_classified_at and updated_at = `now`, needs_reclassify 0. A failure
// is dropped.
void write_reclassification(Database& db, std::string_view account_id, std::string_view mailbox,
                            std::uint32_t uid, const Reclassification& r, std::string_view now);

// The writes of one re-classification run: `set_message_folder_at` and
// `write_reclassification` on statements prepared once, on their first use,
// and reset after every row (each row is still its own commit). Use it on
// one thread, and only while its connection lives.
class ReclassifyWriter {
 public:
  explicit ReclassifyWriter(Database& db);
  ~ReclassifyWriter();
  ReclassifyWriter(const ReclassifyWriter&) = delete;
  ReclassifyWriter& operator=(const ReclassifyWriter&) = delete;

  void set_folder(std::string_view account_id, std::string_view mailbox, std::uint32_t uid,
                  std::string_view folder, std::string_view now);
  void write(std::string_view account_id, std::string_view mailbox, std::uint32_t uid,
             const Reclassification& r, std::string_view now);

 private:
  Database& db_;
  std::unique_ptr<Statement> folder_;
  std::unique_ptr<Statement> whole_;
};

// Counts one failed deletion of a due message: delete_attempts + 1 and
// last_delete_error = `error`; the row stays. After 5 such failures the
// message is no longer listed as due. A failure is dropped.
void record_delete_failure(Database& db, const DueDeletion& entry, std::string_view error);

// The two look-ups the prefetch makes per UID, each one statement prepared
// once per run and reset as soon as its row is read.
class PrefetchLookups {
 public:
  // Prepares both statements; the error is the engine's text for the source
  // check. A flags read that cannot be prepared reads both flags as false.
  static Result<PrefetchLookups> prepare(Database& db);

  PrefetchLookups(PrefetchLookups&&) noexcept;
  PrefetchLookups& operator=(PrefetchLookups&&) noexcept;
  ~PrefetchLookups();

  // True when the message is cached with an empty (or NULL) source; false
  // when it is not cached, already has one, or the query fails.
  bool lacks_source(std::string_view account_id, std::string_view mailbox, std::uint32_t uid);

  // seen and flagged of the cached row (stored integer not 0); both false
  // when there is no row or it cannot be read.
  struct Flags {
    bool seen = false;
    bool flagged = false;
  };
  Flags cached_flags(std::string_view account_id, std::string_view mailbox, std::uint32_t uid);

 private:
  struct Statements;
  explicit PrefetchLookups(std::unique_ptr<Statements> st);
  std::unique_ptr<Statements> st_;
};

// ---- Spam and unsubscribe ------------------------------------------------

// The columns of one cached message that the spam action reads.
struct UnsubscribeMessage {
  std::string from_addr;
  std::string body_text;
  std::string body_html;
  std::string raw_source;  // bytes, stored as TEXT or BLOB
};

// The message (account, mailbox, UID), read in full and its statement
// finished before this returns; the error is the engine's text, or "Query
// returned no rows" when it is not cached.
Result<UnsubscribeMessage> load_unsubscribe_message(Database& db, const std::string& account_id,
                                                    const std::string& mailbox, std::uint32_t uid);

}  // namespace vantaro::db
