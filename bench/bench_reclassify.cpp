// The stale re-classification loop as the page runs it, on a store with
// 200 sorting rules (the three built-in ones included), 1,000 contacts and
// 300 vendors and one mailbox of cached messages (2 KB bodies, and in one
// case a 50 KB raw source each); the stale command is called until it
// answers "Reclassified 0 stale messages" (one call per 1,000 marked rows
// and a last one).
//
// - RuleSaveThenStaleRuns/rows/source_kb: one sortingRulesUpsert (an edit
//   of a user rule, which marks every cached row), then the stale calls
//   until none is left; then, in the same iteration, one
//   reclassifyAllCachedMessages over the same rows. The time is that of the
//   stale calls; the counters give the rule save, the full run, the ratio
//   stale / full and the megabytes the process wrote (write() calls: the
//   log and its folds into the file) during the stale calls. At 5,000,
//   50,000 and 200,000 cached rows without a source and 5,000 rows with
//   one, each on a store of its own. The stale calls of one rule save
//   should grow with the rows as the full run does, so the ratio should
//   stay about the same at every size.
// - TransactionBaseline: the stale rows and writes of 5,000 marked rows
//   inside one BEGIN IMMEDIATE transaction per call, for comparison with
//   the command's own calls.
// - NarrowTableBaseline/source_kb: the same results for the same 5,000
//   rows written to a table of the sorting columns alone (keyed by
//   account, mailbox and UID), one BEGIN IMMEDIATE transaction per 1,000
//   rows: the floor the stale calls' written megabytes are set beside.
// Every iteration starts from a store without marks, set so outside the
// timing. Run by hand:
//   build/bench/bench_reclassify
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/app_handle.hpp"
#include "app/commands/commands.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "db/time_text.hpp"
#include "helpers/dates.hpp"
#include "mime/mime.hpp"
#include "sorting/classification.hpp"

namespace {

using vantaro::db::Database;
using Clock = std::chrono::steady_clock;

constexpr int kUserRules = 197;
constexpr int kContacts = 1000;
constexpr int kVendors = 300;
const char* const kAccount = "acc";
const char* const kMailbox = "INBOX";

class NullApp : public vantaro::AppHandle {
 public:
  bool emit(const std::string&, const vantaro::Json&) override { return false; }
  vantaro::Result<void> open_url(const std::string&) override { return vantaro::Ok(); }
};

struct Home {
  std::string path;
  std::string error;
  ~Home() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

bool seed(Database& db, int cached, int source_kb) {
  if (!db.exec("BEGIN")) return false;
  for (int i = 0; i < kUserRules; ++i) {
    const std::string n = std::to_string(i);
    if (!db.run("INSERT INTO sorting_rules (id, name, folder, keywords, match_body, priority, "
                "auto_delete_days, created_at, updated_at) VALUES (?1, ?1, ?2, ?3, ?4, ?5, ?6, '', '')",
                "rule-" + n, "Folder " + std::to_string(i % 30),
                "[\"topic " + n + "\",\"word " + n + "\"]", i % 5 != 0, 1 + (i * 41) % kUserRules,
                i % 4 == 0 ? 7 : 0)) {
      return false;
    }
  }
  for (int i = 0; i < kContacts; ++i) {
    const std::string n = std::to_string(i);
    if (!db.run("INSERT INTO contacts (id, email, folder, created_at, updated_at) VALUES (?1, ?2, ?3, '', '')",
                "c-" + n, "person" + n + "@people.test", i % 3 ? "People" : "")) {
      return false;
    }
  }
  for (int i = 0; i < kVendors; ++i) {
    const std::string n = std::to_string(i);
    if (!db.run("INSERT INTO vendors (id, vendor_name, vendor_url, folder, created_at, updated_at) "
                "VALUES (?1, ?2, ?3, ?4, '', '')",
                "v-" + n, "Vendor " + n, "https://vendor" + n + ".example", i % 2 ? "Shop" : "")) {
      return false;
    }
  }
  std::string filler;
  while (filler.size() < 2048) filler += "An ordinary line of a weekly message body. ";
  std::string source;
  while (source.size() < static_cast<std::size_t>(source_kb) * 1024) {
    source += "Received: from relay.example by mx.example; a line of a stored raw source\r\n";
  }
  auto insert = db.prepare(
      "INSERT INTO mail_messages (account_id, mailbox, uid, from_addr, subject, body_text, date, "
      "raw_source, size_bytes, last_classified_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'Mon, 1 Jan 2024 10:00:00 +0000', ?7, ?8, ?9, ?9)");
  // Sorted once before, as a header fetch stores its rows.
  const std::string stored_at = vantaro::db::now_rfc3339();
  if (!insert) return false;
  for (int uid = 1; uid <= cached; ++uid) {
    const std::string n = std::to_string(uid);
    const std::string from = uid % 4 == 0 ? "person" + n + "@people.test" : "sender" + n + "@mail" + n + ".test";
    insert->reset();
    insert->clear_bindings();
    insert->bind_all(kAccount, kMailbox, uid, from, "About topic " + std::to_string(uid % 250), filler, source,
                     static_cast<std::int64_t>(source.size()), stored_at);
    if (!insert->run()) return false;
  }
  return db.exec("COMMIT").ok();
}

vantaro::CommandArgs mailbox_args();

// Runs the stale command until it answers "Reclassified 0 stale messages";
// false when a call fails.
bool stale_calls_until_done(int& calls) {
  NullApp app;
  const vantaro::CommandArgs args = mailbox_args();
  while (true) {
    ++calls;
    auto out = vantaro::commands::reclassifyStaleCachedMessages(args, app);
    if (out.value["ok"] != true) return false;
    if (out.value["message"] == "Reclassified 0 stale messages") return true;
  }
}

// The store with `cached` rows of `source_kb` KB sources, made on first
// use and sorted once by the stale calls (untimed), so that every
// iteration re-sorts mail already filed by the rules before the save;
// XDG_DATA_HOME points at it from then on, so the commands open it.
const Home& home(int cached, int source_kb = 0) {
  static std::map<std::pair<int, int>, std::unique_ptr<Home>> homes;
  std::unique_ptr<Home>& h = homes[{cached, source_kb}];
  if (!h) {
    h = std::make_unique<Home>();
    vantaro::helpers::start_gmime();
    char tmpl[] = "/tmp/vantaro-bench-reclassify.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      h->error = "mkdtemp failed";
      return *h;
    }
    h->path = tmpl;
    ::setenv("XDG_DATA_HOME", h->path.c_str(), 1);
    auto db = vantaro::db::open_database();
    int calls = 0;
    if (!db || !seed(*db, cached, source_kb) || !db->run("UPDATE mail_messages SET needs_reclassify = 1") ||
        !stale_calls_until_done(calls)) {
      h->error = "could not seed the store";
    }
  }
  ::setenv("XDG_DATA_HOME", h->path.c_str(), 1);
  return *h;
}

bool set_marks(benchmark::State& state, int value) {
  auto db = vantaro::db::open_database();
  if (!db || !db->run("UPDATE mail_messages SET needs_reclassify = ?1", value)) {
    state.SkipWithError("could not set the marks");
    return false;
  }
  return true;
}

vantaro::CommandArgs mailbox_args() {
  vantaro::CommandArgs args;
  args.add("accountId", std::string(kAccount));
  args.add("mailbox", std::string(kMailbox));
  return args;
}

// An edit of a seeded user rule, as the rule editor saves it.
vantaro::CommandArgs rule_edit_args() {
  vantaro::SortingRuleInput rule;
  rule.id = "rule-1";
  rule.name = "rule-1";
  rule.folder = "Folder 1";
  rule.keywords = "[\"topic 1\",\"word 1\"]";
  rule.match_from = true;
  rule.match_subject = true;
  rule.match_body = true;
  rule.priority = 42;
  rule.enabled = true;
  vantaro::CommandArgs args;
  args.add("rule", rule);
  return args;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The bytes this process has passed to write() so far (wchar of
// /proc/self/io), 0 where that cannot be read.
double bytes_written() {
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return 0;
}

void RuleSaveThenStaleRuns(benchmark::State& state) {
  const int cached = static_cast<int>(state.range(0));
  const Home& h = home(cached, static_cast<int>(state.range(1)));
  if (!h.error.empty()) return state.SkipWithError(h.error.c_str());
  NullApp app;
  const vantaro::CommandArgs args = mailbox_args();
  const vantaro::CommandArgs edit = rule_edit_args();
  double save = 0, stale = 0, full = 0, written = 0;
  int calls = 0;
  for (auto _ : state) {
    if (!set_marks(state, 0)) return;
    auto start = Clock::now();
    auto saved = vantaro::commands::sortingRulesUpsert(edit, app);
    if (saved.value["ok"] != true) return state.SkipWithError("the rule save failed");
    save += seconds_since(start);

    start = Clock::now();
    const double written_before = bytes_written();
    if (!stale_calls_until_done(calls)) return state.SkipWithError("a stale run failed");
    const double stale_run = seconds_since(start);
    written += bytes_written() - written_before;
    stale += stale_run;
    state.SetIterationTime(stale_run);

    start = Clock::now();
    auto out = vantaro::commands::reclassifyAllCachedMessages(args, app);
    if (out.value["ok"] != true) return state.SkipWithError("the full run failed");
    full += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["calls"] = calls / n;
  state.counters["save_ms"] = save / n * 1000;
  state.counters["full_ms"] = full / n * 1000;
  state.counters["stale_per_full"] = full > 0 ? stale / full : 0;
  state.counters["stale_mb"] = written / n / 1e6;
}

void TransactionBaseline(benchmark::State& state) {
  const Home& h = home(5000);
  if (!h.error.empty()) return state.SkipWithError(h.error.c_str());
  for (auto _ : state) {
    state.PauseTiming();
    if (!set_marks(state, 1)) return;
    state.ResumeTiming();
    while (true) {
      auto db = vantaro::db::open_database();
      if (!db) return state.SkipWithError("open failed");
      auto rows = vantaro::db::read_reclassify_rows(*db, vantaro::db::ReclassifyScope::Stale, kAccount, kMailbox);
      if (!rows) return state.SkipWithError("read failed");
      if (rows->empty()) break;
      auto tx = vantaro::db::Transaction::begin(*db, true);
      if (!tx) return state.SkipWithError("begin failed");
      const vantaro::sorting::TransactionClassifier classifier(*db);
      const std::string now = vantaro::db::now_rfc3339();
      for (const auto& row : *rows) {
        auto c = classifier.classify_message(row.from_addr, row.subject, row.body_text);
        vantaro::db::Reclassification r;
        r.delete_after_at = vantaro::helpers::add_days_rfc3339(row.date, c.auto_delete_days);
        r.delete_status = c.auto_delete_days > 0 ? "pending" : "none";
        r.folder = std::move(c.folder);
        r.matched_rule_id = std::move(c.matched_rule_id);
        r.auto_delete_days = c.auto_delete_days;
        vantaro::db::write_reclassification(*db, kAccount, kMailbox, row.uid, r, now);
      }
      if (!tx->commit()) return state.SkipWithError("commit failed");
    }
  }
}

void NarrowTableBaseline(benchmark::State& state) {
  const Home& h = home(5000, static_cast<int>(state.range(0)));
  if (!h.error.empty()) return state.SkipWithError(h.error.c_str());
  auto db = vantaro::db::open_database();
  if (!db) return state.SkipWithError("open failed");
  if (!db->exec("CREATE TABLE IF NOT EXISTS bench_sorting_results (account_id TEXT NOT NULL, "
                "mailbox TEXT NOT NULL, uid INTEGER NOT NULL, folder TEXT NOT NULL DEFAULT 'INBOX', "
                "matched_rule_id TEXT, auto_delete_days INTEGER NOT NULL DEFAULT 0, "
                "delete_after_at TEXT NOT NULL DEFAULT '', delete_status TEXT NOT NULL DEFAULT 'none', "
                "delete_attempts INTEGER NOT NULL DEFAULT 0, last_delete_error TEXT NOT NULL DEFAULT '', "
                "last_classified_at TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '', "
                "needs_reclassify INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (account_id, mailbox, uid))") ||
      !db->exec("INSERT OR IGNORE INTO bench_sorting_results (account_id, mailbox, uid) "
                "SELECT account_id, mailbox, uid FROM mail_messages")) {
    return state.SkipWithError("could not make the narrow table");
  }
  auto rows = vantaro::db::read_reclassify_rows(*db, vantaro::db::ReclassifyScope::All, kAccount, kMailbox);
  if (!rows) return state.SkipWithError("read failed");
  double written = 0;
  for (auto _ : state) {
    const double written_before = bytes_written();
    const vantaro::sorting::TransactionClassifier classifier(*db);
    const std::string now = vantaro::db::now_rfc3339();
    for (std::size_t first = 0; first < rows->size(); first += 1000) {
      auto tx = vantaro::db::Transaction::begin(*db, true);
      if (!tx) return state.SkipWithError("begin failed");
      for (std::size_t i = first; i < rows->size() && i < first + 1000; ++i) {
        const auto& row = (*rows)[i];
        auto c = classifier.classify_message(row.from_addr, row.subject, row.body_text);
        (void)db->run("UPDATE bench_sorting_results SET folder = ?1, matched_rule_id = ?2, "
                      "auto_delete_days = ?3, delete_after_at = ?4, delete_status = ?5, delete_attempts = 0, "
                      "last_delete_error = '', last_classified_at = ?6, updated_at = ?6, needs_reclassify = 0 "
                      "WHERE account_id = ?7 AND mailbox = ?8 AND uid = ?9",
                      c.folder, c.matched_rule_id, c.auto_delete_days,
                      vantaro::helpers::add_days_rfc3339("Mon, 1 Jan 2024 10:00:00 +0000", c.auto_delete_days),
                      c.auto_delete_days > 0 ? "pending" : "none", now, kAccount, kMailbox, row.uid);
      }
      if (!tx->commit()) return state.SkipWithError("commit failed");
    }
    written += bytes_written() - written_before;
  }
  state.counters["stale_mb"] = written / static_cast<double>(state.iterations()) / 1e6;
}

BENCHMARK(RuleSaveThenStaleRuns)
    ->Args({5000, 0})
    ->Args({50000, 0})
    ->Args({200000, 0})
    ->Args({5000, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(TransactionBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(NarrowTableBaseline)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
