#include "db/database.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "db/builtin_rows.hpp"
#include "db/schema.hpp"
#include "db/store_log.hpp"

namespace vantaro::db {

namespace {

constexpr const char* kDataDirName = "ostrane-vantaro";
constexpr const char* kDatabaseFileName = "vantaro.db";

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Creates `path` and its missing parents with mode 0700. A directory that
// already exists keeps its mode; a newly made one gets exactly 0700 whatever
// the umask. The error is the operating system's text.
Result<void> make_private_dirs(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Ok();
    return Err(ErrorKind::store, std::strerror(ENOTDIR));
  }
  const auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    auto parent = make_private_dirs(path.substr(0, slash));
    if (!parent) return parent;
  }
  if (::mkdir(path.c_str(), 0700) != 0) {
    const int err = errno;
    // Made by someone else in the meantime: fine when it is a directory.
    if (err == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Ok();
    return Err(ErrorKind::store, std::strerror(err));
  }
  ::chmod(path.c_str(), 0700);
  return Ok();
}

// Creates the database file with mode 0600 when it does not exist yet, so
// SQLite never creates it with the umask's wider mode. An existing file is
// left as it is. Any failure here is left for SQLite's open to report.
void create_private_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  ::close(fd);
}

}  // namespace

Result<std::string> data_dir_path() {
  std::string base = env_text("XDG_DATA_HOME");
  if (base.empty()) {
    const std::string home = env_text("HOME");
    if (home.empty()) return Err(ErrorKind::configuration, "Could not find data directory");
    base = home + "/.local/share";
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/" + kDataDirName;
}

Result<std::string> database_path() {
  auto dir = data_dir_path();
  if (!dir) return dir;
  return *dir + "/" + kDatabaseFileName;
}

// ---- Opening the store --------------------------------------------------

namespace {

// Pages in the log (32 MiB) after which a commit folds it into the file.
constexpr int kCheckpointFrames = 8192;
constexpr long long kLogLimitBytes = static_cast<long long>(kCheckpointFrames) * kPageBytes;

// Stands in for SQLite's automatic checkpoint, which is the same hook with
// 1,000 pages.
int fold_when_large(void*, sqlite3* db, const char* name, int frames) {
  if (frames >= kCheckpointFrames) (void)sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

// For a store connection: a commit folds the log into the file (a
// checkpoint, which syncs) only once the log holds 8,192 pages rather than
// SQLite's 1,000, so a long run of small commits, which rewrites the same
// few pages again and again, syncs and copies far less often. The last
// connection to close still folds in the rest and removes the log.
void fold_log_in_large_steps(Database& db) { sqlite3_wal_hook(db.handle(), fold_when_large, nullptr); }

// Runs the opening steps in order and stops at the first that aborts,
// returning its text. Inside a transaction each statement runs in a
// savepoint of its own (the built-in rows set one per row themselves), so
// a failing one is undone alone. When the transaction ends under it, it
// stops at once; the caller sees that on the connection.
Result<void> apply_steps(Database& db) {
  const bool in_transaction = db.in_transaction();
  for (const SchemaStep& step : schema_steps()) {
    Result<void> done = Ok();
    switch (step.kind) {
      case StepKind::kSystemRules: done = seed_system_rules(db); break;
      case StepKind::kSystemFolders: done = ensure_system_virtual_folders(db); break;
      case StepKind::kStatement: {
        Savepoint part(db);
        done = db.exec(step.sql);
        if (done) part.release();
        else part.roll_back();
        if (!done && step.failure_prefix != nullptr) {
          done = Err(std::string(step.failure_prefix), done.failure());
        }
        break;
      }
    }
    if (in_transaction && !db.in_transaction()) return Err(ErrorKind::store, "transaction ended");
    if (!done && step.failure_prefix != nullptr) return done;
  }
  return Ok();
}

// The steps' writes in one transaction that takes the write lock at once
// (a deferred one would fail its first write straight away, without the
// busy wait, while another connection writes). When it cannot be begun or
// committed, or the engine ends it after an error, the steps run again one
// statement at a time, each committing by itself: what the file holds is
// then the same either way.
Result<void> write_steps(Database& db) {
  if (auto tx = Transaction::begin(db, true)) {
    auto applied = apply_steps(db);
    if (db.in_transaction() && tx->commit()) return applied;
    tx->rollback();
  }
  return apply_steps(db);
}

}  // namespace

Result<void> ensure_schema(Database& db) {
  auto current = store_is_current(db);
  if (!current) return Err(std::string(schema_steps().front().failure_prefix), current.failure());
  if (*current) return Ok();
  return write_steps(db);
}

namespace {

// The store runs in write-ahead-log mode, kept in the file: a store still in
// the rollback-journal mode is converted here, on its first open (a failure,
// another connection holding the store for longer than the busy wait, leaves
// it for a later open). synchronous=NORMAL holds for the connection only: a
// commit writes the log without a disk sync, a checkpoint syncs. A file that
// is not a database fails both statements before anything is written or
// made beside it; the schema read that follows reports it.
//
// The log file is kept between connections rather than removed by the last
// one to close and made again by the next: making and removing it cost a
// sync of the directory and two more file operations on every command. The
// last connection still folds the log into the file, then empties it (a
// size limit of any value has it cut to nothing at that close), so the file
// alone holds the store whenever no connection is open; while they are,
// the log is cut back to the limit (the size at which it is folded in)
// after each fold.
void use_write_ahead_log(Database& db) {
  (void)db.exec("PRAGMA synchronous = NORMAL");
  int keep = 1;
  (void)sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
  (void)db.exec("PRAGMA journal_size_limit = " + std::to_string(kLogLimitBytes));
  {
    auto mode = db.prepare("PRAGMA journal_mode");
    if (!mode) return;
    auto row = mode->step();
    if (!row || !*row || mode->text_or_empty(0) == "wal") return;
  }
  (void)db.exec("PRAGMA journal_mode = WAL");
}

// Result codes of a store that cannot take writes, as opposed to one whose
// contents refuse a step (a trigger, a name taken by another object).
bool cannot_take_writes(int primary_code) {
  switch (primary_code) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return true;
    default:
      return false;
  }
}

// The read-only opening of a store that could not be opened for writing
// (`why`): only an existing file that reads as a database is opened so;
// otherwise `why` stands.
Result<Database> open_for_reading(const std::string& path, Error why) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return why;
  auto db = Database::open_file_read_only(path, kBusyTimeoutMs);
  if (!db) return why;
  {
    auto st = db->prepare("SELECT count(*) FROM sqlite_master");
    if (!st) return why;
    if (auto row = st->step(); !row) return why;
  }
  db->refuse_writes("The store could not be opened for writing: " + why.message);
  return db;
}

}  // namespace

Result<Database> open_database() {
  auto dir = data_dir_path();
  if (!dir) return std::move(dir).take_error();
  auto made = make_private_dirs(*dir);
  if (!made) return Err("Could not create app data dir: ", made.failure());

  const std::string path = *dir + "/" + kDatabaseFileName;
  create_private_file(path);
  drop_foreign_log(path);
  auto db = Database::open_file(path);
  if (!db) return open_for_reading(path, Err("DB open failed: ", db.failure()));

  use_write_ahead_log(*db);
  fold_log_in_large_steps(*db);
  clear_last_failure();
  auto ready = ensure_schema(*db);
  mark_log(path);
  if (!ready && cannot_take_writes(last_failure())) {
    *db = Database();  // closed before the file is opened again
    return open_for_reading(path, std::move(ready).take_error());
  }
  if (!ready) return std::move(ready).take_error();
  return db;
}

}  // namespace vantaro::db
