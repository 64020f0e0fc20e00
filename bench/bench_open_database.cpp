// Cost of one `open_database`, which every command and job pays, beside
// what SQLite itself needs to open the same file and read one row:
//   - an existing store that needs nothing (directory check, file open, the
//     reads that find the schema and built-in rows in place);
//   - a bare sqlite3_open_v2 + one SELECT of the language on the same file;
//   - an existing store with one built-in rule edited before each open, so
//     every open restores it (the writes in one transaction).
// Each runs five times; the median is the figure to read. Run by hand:
//   build/bench/bench_open_database
// XDG_DATA_HOME is pointed at a fresh temporary directory for each case.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "db/database.hpp"

namespace {

// A data directory of its own holding a store made by one first open;
// removed again when the case is done.
class BenchStore {
 public:
  explicit BenchStore(benchmark::State& state) {
    char tmpl[] = "/tmp/vantaro-bench-store.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      state.SkipWithError("mkdtemp failed");
      return;
    }
    home_ = tmpl;
    ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
    auto first = vantaro::db::open_database();
    if (!first) {
      state.SkipWithError(first.error().c_str());
      return;
    }
    ready_ = true;
  }
  ~BenchStore() {
    std::error_code ignored;
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }
  bool ready() const { return ready_; }
  std::string db_file() const { return home_ + "/ostrane-vantaro/vantaro.db"; }

 private:
  std::string home_;
  bool ready_ = false;
};

void BM_OpenDatabaseExistingStore(benchmark::State& state) {
  BenchStore store(state);
  if (!store.ready()) return;
  for (auto _ : state) {
    auto db = vantaro::db::open_database();
    if (!db) {
      state.SkipWithError(db.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(db->handle());
  }
}
BENCHMARK(BM_OpenDatabaseExistingStore)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_BareSqliteOpenAndSelect(benchmark::State& state) {
  BenchStore store(state);
  if (!store.ready()) return;
  const std::string path = store.db_file();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    const bool ok = sqlite3_open_v2(path.c_str(), &db, flags, nullptr) == SQLITE_OK &&
                    sqlite3_prepare_v2(db, "SELECT language FROM app_sync_state WHERE id = 1", -1, &st,
                                       nullptr) == SQLITE_OK &&
                    sqlite3_step(st) == SQLITE_ROW;
    if (ok) benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    if (!ok) {
      state.SkipWithError("bare open or SELECT failed");
      break;
    }
  }
}
BENCHMARK(BM_BareSqliteOpenAndSelect)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_OpenDatabaseRestoringABuiltInRule(benchmark::State& state) {
  BenchStore store(state);
  if (!store.ready()) return;
  auto editor = vantaro::db::Database::open_file(store.db_file());
  if (!editor) {
    state.SkipWithError(editor.error().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto edited = editor->run("UPDATE sorting_rules SET priority = 10 WHERE id = 'system-rule-vendors'");
    state.ResumeTiming();
    if (!edited) {
      state.SkipWithError(edited.error().c_str());
      break;
    }
    auto db = vantaro::db::open_database();
    if (!db) {
      state.SkipWithError(db.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(db->handle());
  }
}
BENCHMARK(BM_OpenDatabaseRestoringABuiltInRule)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
