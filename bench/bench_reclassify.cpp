// The stale re-classification loop as the page runs it: 5,000 cached
// messages of one mailbox marked for re-classification (2 KB bodies), on a
// store with 200 sorting rules (the three built-in ones included), 1,000
// contacts and 300 vendors; the command is called until it answers
// "Reclassified 0 stale messages" (five calls of 1,000 rows and a last
// one). Every run starts from the same marks, set again outside the timing.
//
// - StaleCommandLoop: reclassifyStaleCachedMessages itself: the sorting
//   tables read once per call, one UPDATE per row outside any transaction
//   (each its own commit).
// - TransactionBaseline: the same rows and writes inside one BEGIN
//   IMMEDIATE transaction per call, for comparison.
// Run by hand:
//   build/bench/bench_reclassify
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/app_handle.hpp"
#include "app/commands/commands.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "db/time_text.hpp"
#include "helpers/dates.hpp"
#include "helpers/mime.hpp"
#include "sorting/classification.hpp"

namespace {

using vantaro::db::Database;

constexpr int kUserRules = 197;
constexpr int kContacts = 1000;
constexpr int kVendors = 300;
constexpr int kStale = 5000;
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

bool seed(Database& db) {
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
  for (int uid = 1; uid <= kStale; ++uid) {
    const std::string n = std::to_string(uid);
    const std::string from = uid % 4 == 0 ? "person" + n + "@people.test" : "sender" + n + "@mail" + n + ".test";
    if (!db.run("INSERT INTO mail_messages (account_id, mailbox, uid, from_addr, subject, body_text, date) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'Mon, 1 Jan 2024 10:00:00 +0000')",
                kAccount, kMailbox, uid, from, "About topic " + std::to_string(uid % 250), filler)) {
      return false;
    }
  }
  return db.exec("COMMIT").ok();
}

Home& home() {
  static Home h;
  static const bool made = [] {
    vantaro::helpers::init();
    char tmpl[] = "/tmp/vantaro-bench-reclassify.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      h.error = "mkdtemp failed";
      return false;
    }
    h.path = tmpl;
    ::setenv("XDG_DATA_HOME", h.path.c_str(), 1);
    auto db = vantaro::db::open_database();
    if (!db || !seed(*db)) h.error = "could not seed the store";
    return h.error.empty();
  }();
  (void)made;
  return h;
}

bool mark_all(benchmark::State& state) {
  auto db = vantaro::db::open_database();
  if (!db || !db->run("UPDATE mail_messages SET needs_reclassify = 1")) {
    state.SkipWithError("could not mark the rows");
    return false;
  }
  return true;
}

void StaleCommandLoop(benchmark::State& state) {
  if (!home().error.empty()) return state.SkipWithError(home().error.c_str());
  NullApp app;
  vantaro::CommandArgs args;
  args.add("accountId", std::string(kAccount));
  args.add("mailbox", std::string(kMailbox));
  int calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!mark_all(state)) return;
    state.ResumeTiming();
    while (true) {
      ++calls;
      auto out = vantaro::commands::reclassifyStaleCachedMessages(args, app);
      if (out.value["message"] == "Reclassified 0 stale messages") break;
    }
  }
  state.counters["calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}

void TransactionBaseline(benchmark::State& state) {
  if (!home().error.empty()) return state.SkipWithError(home().error.c_str());
  for (auto _ : state) {
    state.PauseTiming();
    if (!mark_all(state)) return;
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

BENCHMARK(StaleCommandLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(TransactionBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
