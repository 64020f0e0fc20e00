// Cost of one `open_database` on an existing store: every command and job
// pays it (directory check, file open, the schema statements, the account
// fix-ups and the built-in rows, each committed on its own). Run by hand:
//   XDG_DATA_HOME is pointed at a fresh temporary directory for the run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "db/database.hpp"

namespace {

void BM_OpenDatabaseExistingStore(benchmark::State& state) {
  char tmpl[] = "/tmp/vantaro-bench-store.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string home = tmpl;
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  {
    auto first = vantaro::db::open_database();
    if (!first) {
      state.SkipWithError(first.error().c_str());
      return;
    }
  }
  for (auto _ : state) {
    auto db = vantaro::db::open_database();
    if (!db) {
      state.SkipWithError(db.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(db->handle());
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}
BENCHMARK(BM_OpenDatabaseExistingStore)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
