#include "db/database.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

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
    return Err(std::strerror(ENOTDIR));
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
    return Err(std::strerror(err));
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
    if (home.empty()) return Err("Could not find data directory");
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

// ---- Statement ----------------------------------------------------------

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    bind_error_ = std::move(other.bind_error_);
    read_only_ = std::move(other.read_only_);
    other.bind_error_.reset();
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

namespace {
void note_bind(int rc, sqlite3* db, std::optional<std::string>& error) {
  if (rc != SQLITE_OK && !error) error = sqlite3_errmsg(db);
}

// SQLite binds NULL for a null data pointer whatever the length, so an empty
// value (a default std::string_view has no data) points at a byte of its own.
const char* non_null_data(std::string_view bytes) {
  static const char kEmpty = 0;
  return bytes.data() != nullptr ? bytes.data() : &kEmpty;
}
}  // namespace

Statement& Statement::bind(int index, std::string_view text) {
  note_bind(sqlite3_bind_text64(stmt_, index, non_null_data(text), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
            db_, bind_error_);
  return *this;
}

Statement& Statement::bind(int index, Blob blob) {
  note_bind(sqlite3_bind_blob64(stmt_, index, non_null_data(blob.bytes), blob.bytes.size(),
                                blob.borrowed ? SQLITE_STATIC : SQLITE_TRANSIENT),
            db_, bind_error_);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  note_bind(sqlite3_bind_int64(stmt_, index, value), db_, bind_error_);
  return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
  note_bind(sqlite3_bind_null(stmt_, index), db_, bind_error_);
  return *this;
}

namespace {
// The primary result code of the last statement that failed on this thread
// (a connection is used by one thread), so the opening can tell a store
// that cannot take writes from one whose contents refuse a step.
thread_local int t_last_failure = SQLITE_OK;

// The engine's error, or, for a write refused on a store opened for
// reading only, why it was.
Error engine_error(sqlite3* db, int rc, const std::shared_ptr<const std::string>& read_only) {
  t_last_failure = rc & 0xff;
  if (read_only && t_last_failure == SQLITE_READONLY) return Err(ErrorKind::store, *read_only);
  return Err(ErrorKind::store, sqlite3_errmsg(db));
}
}  // namespace

Result<bool> Statement::step() {
  if (bind_error_) return Err(*bind_error_);
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return engine_error(db_, rc, read_only_);
}

Result<void> Statement::run() {
  while (true) {
    auto row = step();
    if (!row) return std::move(row).take_error();
    if (!*row) return Ok();
  }
}

void Statement::reset() { sqlite3_reset(stmt_); }

void Statement::clear_bindings() {
  sqlite3_clear_bindings(stmt_);
  bind_error_.reset();
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

int Statement::column_type(int index) const { return sqlite3_column_type(stmt_, index); }

Error Statement::column_type_error(int index) const {
  const char* type_name = "Unknown";
  switch (column_type(index)) {
    case SQLITE_INTEGER: type_name = "Integer"; break;
    case SQLITE_FLOAT: type_name = "Real"; break;
    case SQLITE_TEXT: type_name = "Text"; break;
    case SQLITE_BLOB: type_name = "Blob"; break;
    case SQLITE_NULL: type_name = "Null"; break;
  }
  const char* name = sqlite3_column_name(stmt_, index);
  return Err(std::string("Invalid column type ") + type_name + " at index: " + std::to_string(index) +
             ", name: " + (name ? name : "?"));
}

Result<std::string> Statement::text(int index) const {
  if (index < 0 || index >= column_count()) {
    return Err("Invalid column index: " + std::to_string(index));
  }
  if (column_type(index) != SQLITE_TEXT) return column_type_error(index);
  return text_or_empty(index);
}

Result<std::int64_t> Statement::integer(int index) const {
  if (index < 0 || index >= column_count()) {
    return Err("Invalid column index: " + std::to_string(index));
  }
  if (column_type(index) != SQLITE_INTEGER) return column_type_error(index);
  return integer_or_zero(index);
}

Result<std::optional<std::string>> Statement::opt_text(int index) const {
  if (index >= 0 && index < column_count() && is_null(index)) return std::optional<std::string>();
  auto value = text(index);
  if (!value) return std::move(value).take_error();
  return std::optional<std::string>(std::move(*value));
}

Result<std::optional<std::int64_t>> Statement::opt_integer(int index) const {
  if (index >= 0 && index < column_count() && is_null(index)) return std::optional<std::int64_t>();
  auto value = integer(index);
  if (!value) return std::move(value).take_error();
  return std::optional<std::int64_t>(*value);
}

Result<std::string> Statement::text_or_blob(int index) const {
  if (index < 0 || index >= column_count()) {
    return Err("Invalid column index: " + std::to_string(index));
  }
  const int type = column_type(index);
  if (type == SQLITE_TEXT) return text_or_empty(index);
  if (type != SQLITE_BLOB) return column_type_error(index);
  const void* data = sqlite3_column_blob(stmt_, index);
  const int size = sqlite3_column_bytes(stmt_, index);
  if (data == nullptr || size <= 0) return std::string();
  return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string Statement::text_or_empty(int index) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  if (data == nullptr) return std::string();
  return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::int64_t Statement::integer_or_zero(int index) const { return sqlite3_column_int64(stmt_, index); }

// ---- Database -----------------------------------------------------------

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    read_only_ = std::move(other.read_only_);
  }
  return *this;
}

Database::~Database() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

namespace {
// The store's page size (SQLite's default, which the store never changes).
constexpr int kPageBytes = 4096;
// Pages in the log (32 MiB) after which a commit folds it into the file.
constexpr int kCheckpointFrames = 8192;
constexpr long long kLogLimitBytes = static_cast<long long>(kCheckpointFrames) * kPageBytes;

// Stands in for SQLite's automatic checkpoint, which is the same hook with
// 1,000 pages.
int fold_when_large(void*, sqlite3* db, const char* name, int frames) {
  if (frames >= kCheckpointFrames) (void)sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

// Pages of the process-wide page-cache pool, about 8.5 MiB: four
// connections' worth at SQLite's default cache size of 2 MiB each.
constexpr int kPoolPages = 2048;

// Every command and job opens a connection of its own, and each
// connection's page cache would be allocated afresh and handed back to the
// system at its close, so a command reading a few MiB of the store paid a
// page fault for every page of it, every time. A pool kept for the life of
// the process serves the pages instead: the slots freed by one connection
// are the next one's, already in memory. Only the slots ever used become
// resident. Where the process's SQLite is already running (another library
// started it first), it is left as it is.
void share_page_cache() {
  static std::once_flag once;
  std::call_once(once, [] {
    // SQLite's memory statistics take one process-wide lock around every
    // allocation; nothing reads them, and the threads of a prefetch and its
    // checks queued on that lock.
    if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK) return;
    int header = 0;
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK) return;
    const int slot = kPageBytes + header;
    static auto* pool = new unsigned char[static_cast<std::size_t>(slot) * kPoolPages];
    (void)sqlite3_config(SQLITE_CONFIG_PAGECACHE, pool, slot, kPoolPages);
  });
}

Result<Database> open_with(const std::string& path, int flags, int busy_ms) {
  share_page_cache();
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    if (raw != nullptr) sqlite3_close_v2(raw);
    return Err(std::move(message));
  }
  Database db(raw);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, busy_ms);
  return db;
}

}  // namespace

void Database::fold_log_in_large_steps() {
  if (db_ != nullptr) sqlite3_wal_hook(db_, fold_when_large, nullptr);
}

Result<Database> Database::open_file(const std::string& path) {
  return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                   kBusyTimeoutMs);
}

Result<Database> Database::open_file_read_only(const std::string& path, int busy_ms) {
  return open_with(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, busy_ms);
}

Result<void> Database::exec(std::string_view sql) {
  const std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return Ok();
  std::string error = message != nullptr ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  t_last_failure = rc & 0xff;
  if (read_only_ && t_last_failure == SQLITE_READONLY) return Err(ErrorKind::store, *read_only_);
  return Err(std::move(error));
}

Result<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt != nullptr) sqlite3_finalize(stmt);
    return Err(sqlite3_errmsg(db_));
  }
  if (stmt == nullptr) return Err("empty SQL statement");
  return Statement(db_, stmt, read_only_);
}

std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

std::string Database::last_error() const { return sqlite3_errmsg(db_); }

// ---- Transaction --------------------------------------------------------

Result<Transaction> Transaction::begin(Database& db, bool immediate) {
  auto begun = db.exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  if (!begun) return std::move(begun).take_error();
  return Transaction(&db);
}

Transaction::~Transaction() { rollback(); }

Result<void> Transaction::commit() {
  if (db_ == nullptr) return Err("transaction already ended");
  auto done = db_->exec("COMMIT");
  if (done) db_ = nullptr;
  return done;
}

void Transaction::rollback() {
  if (db_ == nullptr) return;
  // After a failed COMMIT or an error that ended the transaction already,
  // there may be nothing to roll back; that is not a fault.
  if (!sqlite3_get_autocommit(db_->handle())) (void)db_->exec("ROLLBACK");
  db_ = nullptr;
}

// ---- Savepoint ----------------------------------------------------------

namespace {
constexpr const char* kSavepointName = "vantaro_open_part";

// Ends the whole transaction: what a savepoint that cannot be set or undone
// leaves, so the transaction's owner finds it ended rather than half undone.
void abandon_transaction(Database& db) {
  if (db.in_transaction()) (void)db.exec("ROLLBACK");
}
}  // namespace

Savepoint::Savepoint(Database& db) : db_(db), in_transaction_(db.in_transaction()) {
  if (!in_transaction_) return;
  if (db_.exec(std::string("SAVEPOINT ") + kSavepointName)) held_ = true;
  else abandon_transaction(db_);
}

void Savepoint::release() {
  if (!held_) return;
  held_ = false;
  if (!db_.in_transaction()) return;
  if (!db_.exec(std::string("RELEASE ") + kSavepointName)) abandon_transaction(db_);
}

void Savepoint::roll_back() {
  if (!held_) return;
  held_ = false;
  if (!db_.in_transaction()) return;
  if (!db_.exec(std::string("ROLLBACK TO ") + kSavepointName) ||
      !db_.exec(std::string("RELEASE ") + kSavepointName)) {
    abandon_transaction(db_);
  }
}

// ---- Opening the store --------------------------------------------------

namespace {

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
          done = Err(std::string(step.failure_prefix) + done.error());
        }
        break;
      }
    }
    if (in_transaction && !db.in_transaction()) return Err("transaction ended");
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
  if (!current) return Err(std::string(schema_steps().front().failure_prefix) + current.error());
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
  if (!made) return Err("Could not create app data dir: " + made.error());

  const std::string path = *dir + "/" + kDatabaseFileName;
  create_private_file(path);
  drop_foreign_log(path);
  auto db = Database::open_file(path);
  if (!db) return open_for_reading(path, Err(ErrorKind::store, "DB open failed: " + db.error()));

  use_write_ahead_log(*db);
  db->fold_log_in_large_steps();
  t_last_failure = SQLITE_OK;
  auto ready = ensure_schema(*db);
  mark_log(path);
  if (!ready && cannot_take_writes(t_last_failure)) {
    *db = Database();  // closed before the file is opened again
    return open_for_reading(path, std::move(ready).take_error());
  }
  if (!ready) return std::move(ready).take_error();
  return db;
}

}  // namespace vantaro::db
