// The store in write-ahead-log mode on real files: the mode is set by the
// open and kept in the file, the file alone holds the store once its last
// connection has closed, an old rollback-journal store is converted and
// reads the same, the log files are private from their creation, and a log
// left beside the path (as a killed process leaves it) is read only with
// the file it was written for: a replaced or removed store never takes
// another file's log.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "db/schema.hpp"
#include "store_fixture.hpp"

namespace vantaro::db::testing {
namespace {

namespace fs = std::filesystem;

std::string log_of(const std::string& db) { return db + "-wal"; }
std::string index_of(const std::string& db) { return db + "-shm"; }

int mode_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

std::string language(Database& db) {
  auto st = db.prepare("SELECT language FROM app_sync_state WHERE id = 1");
  if (!st) return "<" + st.error() + ">";
  auto row = st->step();
  if (!row || !*row) return "<none>";
  return st->text_or_empty(0);
}

class StoreLogTest : public StoreTest {
 protected:
  // A store whose language is `lang`, committed to its log only: the
  // connection leaves the log beside the file when it closes, as a process
  // killed with the connection open does.
  void write_language_and_leave_the_log(const std::string& lang) {
    Database db = open();
    ASSERT_TRUE(db.run("UPDATE app_sync_state SET language = ?1 WHERE id = 1", lang).ok());
    sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
};

TEST_F(StoreLogTest, TheModeIsKeptInTheFileWhichAloneHoldsTheStoreOnceClosed) {
  {
    Database db = open();
    EXPECT_EQ(one(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(one(db, "PRAGMA synchronous"), "1") << "NORMAL";
    ASSERT_TRUE(db.run("UPDATE app_sync_state SET language = 'es' WHERE id = 1").ok());
    EXPECT_TRUE(fs::exists(log_of(db_file())));
  }
  // The log file is kept for the next connection, emptied.
  ASSERT_TRUE(fs::exists(log_of(db_file())));
  EXPECT_EQ(fs::file_size(log_of(db_file())), 0u) << "the last connection folds the log in";
  // A copy of the file alone, opened by a plain connection that sets
  // nothing: the mode and the commit are in it.
  const std::string copy = home_ + "/copy.db";
  fs::copy_file(db_file(), copy);
  auto plain = Database::open_file(copy);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(one(*plain, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(language(*plain), "es");
}

TEST_F(StoreLogTest, LogFilesArePrivateFromTheirCreationWhateverTheUmask) {
  const mode_t old = ::umask(0);
  {
    Database db = open();
    ASSERT_TRUE(db.run("UPDATE app_sync_state SET language = 'es' WHERE id = 1").ok());
    EXPECT_EQ(mode_of(log_of(db_file())), 0600);
    EXPECT_EQ(mode_of(index_of(db_file())), 0600);
  }
  ::umask(old);
  EXPECT_EQ(mode_of(db_file()), 0600);
}

TEST_F(StoreLogTest, AStoreInTheOldJournalModeIsConvertedAndReadsTheSame) {
  fs::create_directories(dir());
  {
    auto db = Database::open_file(db_file());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(ensure_schema(*db).ok());
    ASSERT_EQ(one(*db, "PRAGMA journal_mode"), "delete");
    ASSERT_TRUE(db->run("UPDATE app_sync_state SET language = 'es' WHERE id = 1").ok());
    ASSERT_TRUE(db->run("INSERT INTO mail_messages (account_id, mailbox, uid, subject) VALUES ('a', 'INBOX', 7, 's')")
                    .ok());
  }
  const std::string rows =
      "SELECT group_concat(account_id || mailbox || uid || subject || folder, ';') FROM mail_messages";
  Database db = open();
  EXPECT_EQ(one(db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(language(db), "es");
  EXPECT_EQ(one(db, rows), "aINBOX7sINBOX");
  EXPECT_EQ(one(db, "PRAGMA integrity_check"), "ok");
}

// A log beside the path, and what stands there when the next open comes.
TEST_F(StoreLogTest, ALogIsReadOnlyWithTheFileItWasWrittenFor) {
  struct Case {
    const char* name;
    // Changes the data directory after "es" was committed to the log.
    std::function<void(const std::string& db, const std::string& spare)> change;
    const char* language;  // what the next open reads
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](const std::string&, const std::string&) {}, "es"},
      {"another store moved into its place",
       [](const std::string& db, const std::string& spare) { fs::rename(spare, db); }, "fr"},
      {"the store removed", [](const std::string& db, const std::string&) { fs::remove(db); }, "en"},
      {"store and log copied over themselves without the mark",
       [](const std::string& db, const std::string&) {
         for (const std::string& path : {db, log_of(db)}) {
           fs::copy_file(path, path + ".copy");
           fs::rename(path + ".copy", path);
         }
       },
       "es"},
      {"store and log copied with the mark",
       [](const std::string& db, const std::string&) {
         char mark[256];
         const ssize_t size = ::getxattr(log_of(db).c_str(), "user.vantaro.store", mark, sizeof mark);
         ASSERT_GT(size, 0) << "the log carries its mark";
         for (const std::string& path : {db, log_of(db)}) {
           fs::copy_file(path, path + ".copy");
           fs::rename(path + ".copy", path);
         }
         ASSERT_EQ(::setxattr(log_of(db).c_str(), "user.vantaro.store", mark, size, 0), 0);
       },
       "es"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir());
    // The store that may be moved in: its language "fr", no log of its own.
    const std::string spare = home_ + "/spare.db";
    fs::remove(spare);
    {
      auto db = Database::open_file(spare);
      ASSERT_TRUE(db.ok());
      ASSERT_TRUE(ensure_schema(*db).ok());
      ASSERT_TRUE(db->run("UPDATE app_sync_state SET language = 'fr' WHERE id = 1").ok());
    }
    { Database first = open(); }
    write_language_and_leave_the_log("es");
    ASSERT_TRUE(fs::exists(log_of(db_file())));
    c.change(db_file(), spare);
    if (::testing::Test::HasFatalFailure()) return;

    Database db = open();
    EXPECT_EQ(language(db), c.language);
    EXPECT_EQ(one(db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(one(db, "SELECT COUNT(*) FROM sorting_rules WHERE is_system = 1"), "3");
  }
}

TEST_F(StoreLogTest, ANonDatabaseMovedOverAStoreStaysAsItIsAndTakesNoLog) {
  write_language_and_leave_the_log("es");
  ASSERT_TRUE(fs::exists(log_of(db_file())));
  const std::string notes = home_ + "/notes";
  const std::string content(5000, 'n');
  { std::ofstream(notes, std::ios::binary) << content; }
  fs::rename(notes, db_file());

  auto failed = open_database();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "DB init failed: file is not a database");
  std::ifstream in(db_file(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"vantaro.db"}) << "the other store's log is gone, nothing made";
}

}  // namespace
}  // namespace vantaro::db::testing
