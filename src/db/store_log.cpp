#include "db/store_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <optional>

namespace vantaro::db {

namespace {

constexpr const char* kMarkName = "user.vantaro.store";

// "device:inode:birth" of the file at `path`; nothing when it does not
// exist or the file system keeps no birth time.
std::optional<std::string> file_identity(const std::string& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &info) != 0) return std::nullopt;
  if ((info.stx_mask & STATX_INO) == 0 || (info.stx_mask & STATX_BTIME) == 0) return std::nullopt;
  return std::to_string(info.stx_dev_major) + "." + std::to_string(info.stx_dev_minor) + ":" +
         std::to_string(info.stx_ino) + ":" + std::to_string(info.stx_btime.tv_sec) + "." +
         std::to_string(info.stx_btime.tv_nsec);
}

std::optional<std::string> read_mark(const std::string& path) {
  char buffer[256];
  const ssize_t size = ::getxattr(path.c_str(), kMarkName, buffer, sizeof buffer);
  if (size < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(size));
}

// The mark: the store file's identity, then the log's own, so that a log
// copied along with its store (a new log file) is told apart from the
// same log file left beside another store.
std::string mark_text(const std::string& store, const std::string& log) { return store + " " + log; }

}  // namespace

void drop_foreign_log(const std::string& db_path) {
  const std::string log_path = db_path + "-wal";
  const auto log = file_identity(log_path);
  if (!log) return;
  const auto mark = read_mark(log_path);
  if (!mark) return;
  const std::size_t space = mark->find(' ');
  if (space == std::string::npos || mark->substr(space + 1) != *log) return;
  const auto store = file_identity(db_path);
  if (store && mark->substr(0, space) == *store) return;
  // Written for a file that no longer stands at this path: none of its
  // pages belong to the one that does.
  ::unlink(log_path.c_str());
  ::unlink((db_path + "-shm").c_str());
}

void mark_log(const std::string& db_path) {
  const std::string log_path = db_path + "-wal";
  const auto log = file_identity(log_path);
  if (!log) return;
  const auto store = file_identity(db_path);
  if (!store) return;
  const std::string wanted = mark_text(*store, *log);
  if (read_mark(log_path) == wanted) return;
  (void)::setxattr(log_path.c_str(), kMarkName, wanted.data(), wanted.size(), 0);
}

}  // namespace vantaro::db
