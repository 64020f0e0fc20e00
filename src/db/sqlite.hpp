// The statement layer over SQLite that every module of the store uses:
// connections, prepared statements, transactions and savepoints. Opening
// the store itself (the data directory, the schema, the built-in rows, the
// log mode) is database.hpp's.
//
// SQL is always written with numbered parameters (?1, ?2, ...) and values are
// bound, never spliced into the text:
//
//   auto db = open_database();
//   if (!db) return Err(db.failure());
//   auto st = db->prepare("SELECT name FROM vendors WHERE id = ?1");
//   if (!st) return Err(st.failure());
//   st->bind_all(id);
//   while (true) {
//     auto row = st->step();            // Result<bool>: true = a row
//     if (!row) return Err(row.failure());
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

// The page size of every file (SQLite's default, which the store never
// changes).
inline constexpr int kPageBytes = 4096;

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

 private:
  sqlite3* db_ = nullptr;
  std::shared_ptr<const std::string> read_only_;
};

// The primary result code of the last statement that failed on this
// thread (a connection is used by one thread), so the store's opening can
// tell a store that cannot take writes from one whose contents refuse a
// step; `clear_last_failure` sets it back to SQLITE_OK.
int last_failure();
void clear_last_failure();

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

}  // namespace vantaro::db
