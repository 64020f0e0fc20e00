// The files SQLite keeps beside the store in write-ahead-log mode:
// "vantaro.db-wal" (the log of committed pages not yet copied into the
// file) and "vantaro.db-shm" (the index of that log shared by every
// connection). Both are made by SQLite with the store's own permissions.
//
// The last connection to close folds the log into the file and removes
// both, so a log is found beside the file only while connections are open
// or after a process was killed (its committed pages are then still in the
// log, and the next open reads them back). That is safe only while the log
// lies beside the file it was written for: when the store file has been
// replaced or removed meanwhile, the log would be read as part of whatever
// file stands at the path next. So the log carries a mark (an extended
// attribute) naming the store file it belongs to, and every open checks it
// before SQLite reads the log.
//
// The identity of a file is its device, inode and birth time (an inode
// number alone is reused as soon as a file is removed). Where the file
// system keeps no birth time or no extended attributes, logs go unmarked
// and are read as SQLite always reads them.
#pragma once

#include <string>

namespace vantaro::db {

// Run before SQLite opens the store at `db_path`. When the log beside it
// bears the mark of another file (the store was replaced or removed since
// the log was written), the log and its index are removed, so SQLite starts
// from the file alone. A log without a mark (written by another program, or
// not yet marked) and a log copied together with its store are left to
// SQLite, which reads them as it always does.
void drop_foreign_log(const std::string& db_path);

// Run after the store is open: gives the log beside `db_path` the mark of
// this file (nothing to do when there is no log, it is marked already or
// the file system cannot keep the mark).
void mark_log(const std::string& db_path);

}  // namespace vantaro::db
