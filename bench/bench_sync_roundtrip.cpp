// One sync round trip with 1,000 pending rows that the service accepts and
// 1,000 remote rows it sends back, against the stand-in sync service
// (tests/servers/sync_service.py, HTTPS with the test CA: run with the test
// servers' env.sh sourced). The phases are reported as counters in ms:
// collect (identity, cursor, collection, request body), request (exchange
// and reading the reply), mark and apply (remote rows and the cursor).
// Beside it, the baseline of marking and applying one statement at a time,
// each committed by itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/commands/sync_roundtrip.hpp"
#include "base/json_reader.hpp"
#include "db/database.hpp"
#include "db/sync_apply.hpp"
#include "db/sync_rows.hpp"
#include "db/time_text.hpp"
#include "platform/credential_store_memory.hpp"

// POSIX leaves this variable for the program to declare. Handing it to posix_spawn gives the child
// the parent's environment.
extern char** environ;

namespace {

using namespace vantaro;

constexpr int kRows = 1000;
// The order matters: row i goes into entry i % 5, and the per-statement baseline lists its ids by
// the same index. With kRows at 1000 each table gets 200 rows.
const char* const kTables[] = {"contacts", "vendors", "sorting_rules", "app_saved_themes",
                               "virtual_folders"};

// The stand-in as a child process, stopped when this goes.
class Service {
 public:
  explicit Service(int remote) {
    int out[2], in[2];
    // Both pipes are close-on-exec, so the child keeps only the two ends duplicated onto its
    // descriptors 0 and 1. If it also inherited the write end of its own stdin, it would never see
    // end of input when the parent closes that pipe.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The path starts at the source directory fixed at build time, so the bench can run from any
    // working directory.
    const std::string script = std::string(VANTARO_SOURCE_DIR) + "/tests/servers/sync_service.py";
    const std::string count = std::to_string(remote);
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                    const_cast<char*>("--remote"), const_cast<char*>(count.c_str()), nullptr};
    // posix_spawn returns an error number rather than -1 with errno, hence the test against 0.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) {
      throw std::runtime_error("cannot start the sync stand-in");
    }
    // The parent now drops the ends the child uses. Were its copy of out[1] left open, a child
    // that died before printing would leave fgets waiting forever instead of returning null.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    FILE* lines = ::fdopen(out[0], "r");
    char buffer[512] = {0};
    // This blocks until the child has printed its first line, a JSON object with its url, so no
    // request is made before the address is known.
    if (std::fgets(buffer, sizeof buffer, lines) == nullptr) throw std::runtime_error("no url");
    // Closes out[0] as well, since fdopen took over the descriptor.
    std::fclose(lines);
    auto hello = parse_arg_value(buffer);
    if (!hello || hello->last_member("url") == nullptr) throw std::runtime_error("bad hello");
    url_ = hello->last_member("url")->text;
  }
  // No signal is sent: closing the pipe ends the child's stdin, and waitpid then blocks until the
  // child exits by itself, so the close has to come first.
  ~Service() {
    ::close(stdin_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  const std::string& url() const { return url_; }

 private:
  pid_t pid_ = 0;
  int stdin_ = -1;
  std::string url_;
};

// A store of its own with 1,000 rows spread over five tables.
class BenchStore {
 public:
  BenchStore() {
    char tmpl[] = "/tmp/vantaro-bench-sync.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    // The variable holds for the whole process, so later open_database calls, which take no path,
    // use this directory. It must be set before the first of them.
    home_ = tmpl;
    ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
    auto db = db::open_database();
    if (!db) throw std::runtime_error(db.error());
    (void)db->exec("UPDATE sorting_rules SET sync_status = 'synced'");
    (void)db->exec("BEGIN");
    // Rules already in the new store were marked synced above, and touch() only resets ids
    // starting with bench-, so the pending rows are these kRows.
    for (int i = 0; i < kRows; ++i) {
      const std::string table = kTables[i % 5];
      const std::string id = "bench-" + std::to_string(i);
      std::string sql;
      if (table == "contacts") {
        sql = "INSERT INTO contacts (id, first_name, email, created_at, updated_at) VALUES (?1, 'A', 'a@x.test', '', '')";
      } else if (table == "vendors") {
        sql = "INSERT INTO vendors (id, vendor_name, created_at, updated_at) VALUES (?1, 'V', '', '')";
      } else if (table == "sorting_rules") {
        sql = "INSERT INTO sorting_rules (id, name, folder, keywords, created_at, updated_at) VALUES (?1, 'R', 'F', '[\"k\"]', '', '')";
      } else if (table == "app_saved_themes") {
        sql = "INSERT INTO app_saved_themes (id, name, theme_json, created_at, updated_at) VALUES (?1, 'T', '{}', '', '')";
      } else {
        // The id doubles as the name, which gives each folder a different one.
        sql = "INSERT INTO virtual_folders (id, name, account_id, created_at, updated_at) VALUES (?1, ?1, 'acc', '', '')";
      }
      (void)db->run(sql, id);
    }
    (void)db->exec("COMMIT");
  }
  ~BenchStore() {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  // Every bench row pending again, as after an edit of each.
  void touch() {
    auto db = db::open_database();
    const std::string now = db::now_rfc3339();
    (void)db->exec("BEGIN");
    // A table name cannot be a bound parameter, so it is concatenated from the constant list.
    // Without this reset, the second iteration would find the rows already synced and have nothing
    // to send.
    for (const char* table : kTables) {
      (void)db->run(std::string("UPDATE ") + table +
                        " SET sync_status = 'pending', updated_at = ?1 WHERE id LIKE 'bench-%'",
                    now);
    }
    (void)db->exec("COMMIT");
  }

 private:
  std::string home_;
};

// Dividing by a double keeps the fraction: 1500 microseconds give 1.5.
double ms(std::chrono::microseconds d) { return static_cast<double>(d.count()) / 1000.0; }

void BM_SyncRoundtrip1000(benchmark::State& state) {
  Service service(kRows);
  BenchStore store;
  const commands::SyncConfig config{service.url() + "/api/sync/roundtrip", "bench-token"};
  double collect = 0, request = 0, mark = 0, apply = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.touch();
    state.ResumeTiming();
    // Fresh for each round, because the loop adds these values to its own totals.
    commands::SyncPhaseTimes times;
    auto done = commands::run_sync_roundtrip(config, &times);
    if (!done) {
      state.SkipWithError(done.error().c_str());
      return;
    }
    collect += ms(times.collect);
    request += ms(times.request);
    mark += ms(times.mark);
    apply += ms(times.apply);
  }
  // The totals become averages per round: 60 ms collected over 5 iterations is reported as 12.
  const double n = static_cast<double>(state.iterations());
  state.counters["collect_ms"] = collect / n;
  state.counters["request_ms"] = request / n;
  state.counters["mark_ms"] = mark / n;
  state.counters["apply_ms"] = apply / n;
}
BENCHMARK(BM_SyncRoundtrip1000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The baseline: the same marking by id and the same remote rows, each
// statement committed by itself.
void BM_MarkAndApplyPerStatement1000(benchmark::State& state) {
  BenchStore store;
  db::SyncIdLists ids;
  for (int i = 0; i < kRows; ++i) {
    // Same order as kTables, so each id is marked in the table that holds it: bench-7 has index 2,
    // sorting_rules in both lists.
    const std::size_t list[] = {db::kSyncContacts, db::kSyncVendors, db::kSyncSortingRules,
                                db::kSyncSavedThemes, db::kSyncVirtualFolders};
    ids[list[i % 5]].push_back("bench-" + std::to_string(i));
  }
  std::vector<ArgValue> rows;
  for (int i = 0; i < kRows; ++i) {
    // Parsed ahead of the loop, so the apply time contains no JSON parsing.
    rows.push_back(*parse_arg_value("{\"id\":\"remote-" + std::to_string(i) +
                                    "\",\"first_name\":\"F\",\"updated_at\":\"x\"}"));
  }
  double mark = 0, apply = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.touch();
    state.ResumeTiming();
    auto started = std::chrono::steady_clock::now();
    (void)db::mark_rows_synced(ids);
    auto marked = std::chrono::steady_clock::now();
    // Opening the database counts towards apply, as it comes after the marked timestamp.
    auto db = db::open_database();
    db::RemoteRowApplier applier(*db);
    // No transaction is opened around this loop; adding one would remove the per-statement commits
    // being measured. The store is not emptied between iterations, so later ones apply the same
    // remote ids again.
    for (const auto& row : rows) (void)applier.apply(db::kSyncContacts, row);
    auto applied = std::chrono::steady_clock::now();
    mark += std::chrono::duration<double, std::milli>(marked - started).count();
    apply += std::chrono::duration<double, std::milli>(applied - marked).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["mark_ms"] = mark / n;
  state.counters["apply_ms"] = apply / n;
}
BENCHMARK(BM_MarkAndApplyPerStatement1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
