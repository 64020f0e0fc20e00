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
// Connections, statements and transactions are the statement layer's
// (sqlite.hpp), which this header brings along.
#pragma once

#include <string>

#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace vantaro::db {

// The per-user data directory: $XDG_DATA_HOME when set and not empty, else
// $HOME/.local/share, plus "ostrane-vantaro". The environment is read on
// every call. Fails with "Could not find data directory" when neither
// variable gives a directory.
Result<std::string> data_dir_path();

// `data_dir_path()` + "/vantaro.db".
Result<std::string> database_path();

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
// system, a lock held past the busy wait), is opened for reading only, so
// what it holds can still be shown: every write on that connection then
// fails with "The store could not be opened for writing: {}" and the
// failure text below (see `Database::read_only_reason`). Only when it
// cannot be read either does the open fail. Failure texts:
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
