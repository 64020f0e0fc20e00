#include <optional>
#include <string>

#include "app/commands/commands.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "db/time_text.hpp"
#include "helpers/dates.hpp"
#include "sorting/classification.hpp"

namespace vantaro::commands {

// The three re-classification runs over the cached mail of one mailbox.
// Each reads its rows in full first, then the sorting tables once (so a run
// classifies against them as they stood when it began; a save meanwhile
// starts a run of its own), takes one time stamp, then writes one UPDATE
// per row on statements prepared once. A failed UPDATE is not reported and
// still counts. The page loops on the exact answer texts ("Reclassified 0
// ..." means nothing changed).
//
// The stale run does all of that inside one BEGIN IMMEDIATE transaction:
// its at most 1000 rows are one commit instead of one each (a commit of a
// row with a large source costs far more than its few changed pages), and
// a rule save cannot mark a row between its read and its write, so no mark
// is cleared by a result of the rules before that save. Nothing in between
// waits on a server. The inbox and full runs commit each row by itself.

namespace {

enum class Writes { UnlessInbox, Folder, WholeResult };

struct Run {
  db::ReclassifyScope scope;
  Writes writes;
  const char* counted;  // "Reclassified {count}{counted}"
  bool one_transaction;
};

constexpr Run kInboxRun{db::ReclassifyScope::Inbox, Writes::UnlessInbox, " inbox messages", false};
constexpr Run kStaleRun{db::ReclassifyScope::Stale, Writes::WholeResult, " stale messages", true};
constexpr Run kFullRun{db::ReclassifyScope::All, Writes::Folder, " messages", false};

CommandOutput query_failed(const std::string& error) {
  return CommandOutput::of(command_result(false, "Query failed: " + error));
}

// Writes the run's result for one row; false when the row is left alone.
bool reclassify_row(const sorting::TransactionClassifier& classifier, db::ReclassifyWriter& writer,
                    const Run& run, const std::string& account_id, const std::string& mailbox,
                    const db::ReclassifyRow& row, const std::string& now) {
  if (run.writes == Writes::WholeResult) {
    sorting::ClassificationResult c = classifier.classify_message(row.from_addr, row.subject, row.body_text);
    db::Reclassification r;
    r.delete_after_at = helpers::add_days_rfc3339(row.date, c.auto_delete_days);
    r.delete_status = c.auto_delete_days > 0 ? "pending" : "none";
    r.folder = std::move(c.folder);
    r.matched_rule_id = std::move(c.matched_rule_id);
    r.auto_delete_days = c.auto_delete_days;
    writer.write(account_id, mailbox, row.uid, r, now);
    return true;
  }
  const std::string folder = classifier.classify_folder(row.from_addr, row.subject, row.body_text);
  if (run.writes == Writes::UnlessInbox && folder == "INBOX") return false;
  writer.set_folder(account_id, mailbox, row.uid, folder, now);
  return true;
}

CommandOutput reclassify(const Run& run, const CommandArgs& args) {
  const std::string& account_id = args.text("accountId");
  const std::string& mailbox = args.text("mailbox");
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  // Rolled back when the run ends before its commit.
  std::optional<db::Transaction> tx;
  if (run.one_transaction) {
    auto begun = db::Transaction::begin(*conn, true);
    if (!begun) return query_failed(begun.error());
    tx.emplace(std::move(*begun));
  }
  auto rows = db::read_reclassify_rows(*conn, run.scope, account_id, mailbox);
  if (!rows) return query_failed(rows.error());
  std::size_t count = 0;
  if (!rows->empty()) {
    const sorting::TransactionClassifier classifier(*conn);
    db::ReclassifyWriter writer(*conn);
    const std::string now = db::now_rfc3339();
    for (const db::ReclassifyRow& row : *rows) {
      if (reclassify_row(classifier, writer, run, account_id, mailbox, row, now)) ++count;
    }
  }
  // A commit that fails stores none of the rows: the answer says so, and
  // the marks stay for the next call.
  if (tx) {
    if (auto committed = tx->commit(); !committed) return query_failed(committed.error());
  }
  return CommandOutput::of(
      command_result(true, "Reclassified " + std::to_string(count) + run.counted));
}

}  // namespace

VANTARO_COMMAND(reclassifyInboxCachedMessages) {
  (void)app;
  return reclassify(kInboxRun, args);
}

VANTARO_COMMAND(reclassifyStaleCachedMessages) {
  (void)app;
  return reclassify(kStaleRun, args);
}

VANTARO_COMMAND(reclassifyAllCachedMessages) {
  (void)app;
  return reclassify(kFullRun, args);
}

}  // namespace vantaro::commands
