// The statements behind the mail jobs: the prefetch of raw sources, the
// three re-classification runs and the automatic deletion passes. Every
// read is stepped to its end (or reset) before the function returns, so none
// holds the store while its caller waits on a server.
//
// Error rule: each function says what a failure gives; the writes of a run
// drop a failure and go on with the next row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "db/message_cache_store.hpp"

namespace vantaro::db {

class Database;
class Statement;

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

// The writes of one re-classification run: the folder alone, or the
// whole result as `write_reclassification` writes it, on statements prepared once, on their first use,
// and reset after every row (each row its own commit unless the caller
// holds a transaction). Use it on one thread, and only while its
// connection lives.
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

}  // namespace vantaro::db
