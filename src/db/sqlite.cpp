#include "db/sqlite.hpp"

#include <mutex>

namespace vantaro::db {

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
thread_local int t_last_failure = SQLITE_OK;

// The engine's error, or, for a write refused on a store opened for
// reading only, why it was.
Error engine_error(sqlite3* db, int rc, const std::shared_ptr<const std::string>& read_only) {
  t_last_failure = rc & 0xff;
  if (read_only && t_last_failure == SQLITE_READONLY) return Err(ErrorKind::store, *read_only);
  return Err(ErrorKind::store, sqlite3_errmsg(db));
}
}  // namespace

int last_failure() { return t_last_failure; }
void clear_last_failure() { t_last_failure = SQLITE_OK; }

Result<bool> Statement::step() {
  if (bind_error_) return Err(ErrorKind::store, *bind_error_);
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
  return Err(ErrorKind::store, std::string("Invalid column type ") + type_name + " at index: " + std::to_string(index) +
             ", name: " + (name ? name : "?"));
}

Result<std::string> Statement::text(int index) const {
  if (index < 0 || index >= column_count()) {
    return Err(ErrorKind::store, "Invalid column index: " + std::to_string(index));
  }
  if (column_type(index) != SQLITE_TEXT) return column_type_error(index);
  return text_or_empty(index);
}

Result<std::int64_t> Statement::integer(int index) const {
  if (index < 0 || index >= column_count()) {
    return Err(ErrorKind::store, "Invalid column index: " + std::to_string(index));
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
    return Err(ErrorKind::store, "Invalid column index: " + std::to_string(index));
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
    return Err(ErrorKind::store, std::move(message));
  }
  Database db(raw);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, busy_ms);
  return db;
}

}  // namespace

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
  return Err(ErrorKind::store, std::move(error));
}

Result<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt != nullptr) sqlite3_finalize(stmt);
    return Err(ErrorKind::store, sqlite3_errmsg(db_));
  }
  if (stmt == nullptr) return Err(ErrorKind::store, "empty SQL statement");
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
  if (db_ == nullptr) return Err(ErrorKind::store, "transaction already ended");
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

}  // namespace vantaro::db
