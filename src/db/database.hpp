// Module db: the local store — the data directory, opening with schema and
// built-in rows, every SQL statement of the program (accounts, settings,
// rules, folders, vendors, contacts, the message cache), stored-password
// protection and the device identity. Other modules never write SQL of their
// own; they call these functions.
//
// The local store: the data directory, the one way to a database connection
// (`open_database`) and the small statement layer every module uses on it.
//
// There is no long-lived handle. Every command body and background job calls
// `open_database` at its start, works on the `Database` it gets and lets it go
// out of scope when done, which closes the file. Opening creates the data
// directory (0700) and the file (0600) when missing, runs the idempotent
// schema statements, the two account fix-ups and the built-in rows; so every
// caller finds a complete, seeded store. An open of a store that holds all
// of that already only reads: it takes no write lock and commits nothing.
//
// SQL is always written with numbered parameters (?1, ?2, ...) and values are
// bound, never spliced into the text:
//
//   auto db = open_database();
//   if (!db) return Err(db.error());
//   auto st = db->prepare("SELECT name FROM vendors WHERE id = ?1");
//   if (!st) return Err(st.error());
//   st->bind_all(id);
//   while (true) {
//     auto row = st->step();            // Result<bool>: true = a row
//     if (!row) return Err(row.error());
//     if (!*row) break;
//     auto name = st->text(0);          // strict: fails unless TEXT
//   }
//
//   db->run("UPDATE ... SET a = ?1 WHERE id = ?2", a, id);   // prepare+bind+step
//
// A connection is used by one thread at a time; connections of different
// threads coordinate only through SQLite's locking with a 5-second busy wait.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.hpp"

namespace vantaro::db {

// Busy wait of every connection, in milliseconds.
inline constexpr int kBusyTimeoutMs = 5000;

// The per-user data directory: $XDG_DATA_HOME when set and not empty, else
// $HOME/.local/share, plus "ostrane-vantaro". The environment is read on
// every call. Fails with "Could not find data directory" when neither
// variable gives a directory.
Result<std::string> data_dir_path();

// `data_dir_path()` + "/vantaro.db".
Result<std::string> database_path();

// Bytes to bind as a BLOB rather than as text (a message source may hold
// any bytes, which a TEXT value would claim to be UTF-8).
struct Blob {
  std::string_view bytes;
  // The bytes stay valid and unchanged until the statement is finalized or
  // bound afresh: the engine reads them in place instead of copying them
  // (a message source can be hundreds of megabytes).
  bool borrowed = false;
};

// One prepared statement. Move-only; finalized when destroyed.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* stmt, std::shared_ptr<const std::string> read_only = nullptr)
      : db_(db), stmt_(stmt), read_only_(std::move(read_only)) {}
  Statement(Statement&& other) noexcept { *this = std::move(other); }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binding, 1-based like the ?N placeholders. A failed bind is remembered
  // and reported by the next step() (so a chain of binds needs no checks).
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, Blob blob);
  template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  Statement& bind(int index, T value) {
    return bind(index, static_cast<std::int64_t>(value));
  }
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    if (value) return bind(index, *value);
    return bind(index, nullptr);
  }

  // Binds the values to ?1, ?2, ... in order.
  template <class... Values>
  Statement& bind_all(const Values&... values) {
    int index = 0;
    (bind(++index, values), ...);
    return *this;
  }

  // Advances: true when a row is ready, false when the statement is done;
  // the engine's error text on failure (or the error of an earlier bind).
  Result<bool> step();

  // Steps until done, discarding rows.
  Result<void> run();

  // Makes the statement ready to run again; bindings are kept.
  void reset();
  // Unbinds every parameter (NULL again) and forgets a failed bind, so a
  // statement that is reused can be bound afresh.
  void clear_bindings();

  // Columns of the current row, 0-based.
  int column_count() const;
  int column_type(int index) const;  // SQLITE_INTEGER, SQLITE_TEXT, SQLITE_NULL, ...
  bool is_null(int index) const { return column_type(index) == SQLITE_NULL; }

  // Strict reads: fail unless the stored value has the expected type
  // (TEXT, INTEGER; the opt_ forms also accept NULL as no value).
  Result<std::string> text(int index) const;
  Result<std::int64_t> integer(int index) const;
  Result<std::optional<std::string>> opt_text(int index) const;
  Result<std::optional<std::int64_t>> opt_integer(int index) const;
  // The bytes of a TEXT or BLOB value (a message source may be either).
  Result<std::string> text_or_blob(int index) const;

  // Lenient reads: the value converted by SQLite (NULL gives "" and 0).
  std::string text_or_empty(int index) const;
  std::int64_t integer_or_zero(int index) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  Error column_type_error(int index) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::optional<std::string> bind_error_;
  std::shared_ptr<const std::string> read_only_;  // the connection's, see Database
};

// One open connection. Move-only; closed when destroyed.
class Database {
 public:
  Database() = default;
  explicit Database(sqlite3* db) : db_(db) {}
  Database(Database&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), read_only_(std::move(other.read_only_)) {}
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Opens the file at `path` with the store's connection settings
  // (read-write, created when missing, URI names, no per-connection mutex,
  // extended result codes, 5-second busy wait). The error is the engine's
  // text. Runs no schema statement: use `open_database` for the store.
  static Result<Database> open_file(const std::string& path);

  // Opens an existing file at `path` for reading only (never created or
  // written), with a busy wait of `busy_ms`. The error is the engine's text.
  static Result<Database> open_file_read_only(const std::string& path, int busy_ms);

  // Runs one SQL text without parameters (it may hold several statements).
  Result<void> exec(std::string_view sql);

  // Prepares one statement; the error is the engine's text.
  Result<Statement> prepare(std::string_view sql);

  // Prepares, binds the values to ?1, ?2, ... and steps until done.
  template <class... Values>
  Result<void> run(std::string_view sql, const Values&... values) {
    auto st = prepare(sql);
    if (!st) return std::move(st).take_error();
    st->bind_all(values...);
    return st->run();
  }

  // Rows changed by the last INSERT, UPDATE or DELETE on this connection.
  std::int64_t changes() const;

  // The engine's text of the last error on this connection.
  std::string last_error() const;

  // True while a transaction is open on this connection (begun by
  // `Transaction`, or by a savepoint outside one).
  bool in_transaction() const { return db_ != nullptr && !sqlite3_get_autocommit(db_); }

  sqlite3* handle() const { return db_; }

  // A store that could not be opened for writing is opened for reading
  // only (see `open_database`): the text saying why, which every write on
  // this connection fails with (kind store); null for a writable one.
  const std::string* read_only_reason() const { return read_only_.get(); }
  void refuse_writes(std::string reason) { read_only_ = std::make_shared<const std::string>(std::move(reason)); }

  // For a store connection: a commit folds the log into the file (a
  // checkpoint, which syncs) only once the log holds 8,192 pages rather
  // than SQLite's 1,000, so a long run of small commits, which rewrites the
  // same few pages again and again, syncs and copies far less often. The
  // last connection to close still folds in the rest and removes the log.
  void fold_log_in_large_steps();

 private:
  sqlite3* db_ = nullptr;
  std::shared_ptr<const std::string> read_only_;
};

// A transaction on a connection: begun by `begin`, rolled back when it goes
// out of scope without `commit`.
class Transaction {
 public:
  // `immediate` takes the write lock at once (BEGIN IMMEDIATE), so a
  // read-then-write sequence cannot fail half-way on a lock upgrade.
  static Result<Transaction> begin(Database& db, bool immediate = false);
  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Result<void> commit();
  void rollback();

 private:
  explicit Transaction(Database* db) : db_(db) {}
  Database* db_ = nullptr;
};

// A savepoint inside the connection's open transaction, so that a part of
// the transaction can be undone alone; undone when it goes out of scope
// without `release`. Outside a transaction it does nothing, as each
// statement there commits or fails by itself. When the savepoint cannot be
// set or undone, the whole transaction is rolled back, so that the owner of
// the transaction sees it ended (`intact` false) instead of a half-undone
// one.
class Savepoint {
 public:
  explicit Savepoint(Database& db);
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  ~Savepoint() { roll_back(); }

  // Keeps what was done since the savepoint was set.
  void release();
  // Undoes what was done since the savepoint was set.
  void roll_back();
  // False when the transaction the savepoint was set in has ended under
  // it: the engine rolled it back after an error (a full disk, a trigger's
  // RAISE(ROLLBACK)), or the savepoint could not be set or undone.
  bool intact() const { return !in_transaction_ || db_.in_transaction(); }

 private:
  Database& db_;
  bool in_transaction_ = false;
  bool held_ = false;
};

// The only way to the store: creates the data directory and the file when
// missing, opens it, makes sure the schema, the account fix-ups and the
// built-in rows are in place (`ensure_schema`), and hands back the
// connection. The store runs in SQLite's write-ahead-log mode with
// synchronous=NORMAL (a store in the old journal mode is converted on its
// first open): a commit writes the log without a disk sync; the last
// connection to close folds the log into the file, so between commands the
// file alone holds the whole store. A log found beside the file is checked
// to belong to it before anything reads it (store_log.hpp).
// A store file that exists but cannot be opened, or cannot be brought up
// to date because it cannot take writes (a full disk, a read-only file
// system, a lock held past the busy wait), is opened for reading only, so what it holds can still be shown:
// every write on that connection then fails with "The store could not be
// opened for writing: {}" and the failure text below (see
// `Database::read_only_reason`). Only when it cannot be read either does
// the open fail. Failure texts:
// "Could not find data directory", "Could not create app data dir: {}",
// "DB open failed: {}", "DB init failed: {}" (and the other table texts),
// or the built-in rows' own texts.
Result<Database> open_database();

// The schema, fix-up and built-in row steps on an already open connection
// (no directory or file work); `open_database` calls it, tests use it on
// files of their own. It first finds out with reads alone whether any step
// would change anything (`store_is_current`, schema.hpp); when none would,
// it writes nothing and takes no write lock. Otherwise it runs every step in
// one BEGIN IMMEDIATE transaction, each statement and each built-in row in a
// savepoint of its own: a failing step that is ignored is undone alone and
// the open goes on; a failing step that aborts is undone (for the built-in
// rows, the failing row only), what came before is committed and the step's
// text returned. The file then holds what running the steps one statement
// at a time, each committing by itself, leaves; when the transaction cannot
// be begun or committed, or the engine ends it, the steps run that way.
// A schema that cannot be read fails with "DB init failed: {}", the text
// of the first step.
Result<void> ensure_schema(Database& db);

}  // namespace vantaro::db
