// Opening the store on real SQLite files: device identity, account fix-ups,
// built-in rows that every open restores, failures that stop the open, and
// connections of several threads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <fstream>
#include <regex>
#include <thread>

#include "db/builtin_rows.hpp"
#include "db/device_identity.hpp"
#include "store_fixture.hpp"

namespace vantaro::db::testing {
namespace {

// Tests of opening a store end to end: each one opens or prepares real files, changes rows with
// plain SQL, and compares what a later read or open gives. Where a test opens the store twice to
// see what is restored, an inner scope closes the first connection, so the second open meets the
// edits as they lie on disk. Tests of failing opens call `open_database()` directly, because they
// compare its error text. The thread tests collect their failures and check them after joining.
const std::regex kUuidV4(R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})");

TEST_F(StoreTest, DeviceIdentityIsMadeOnceAndThenKept) {
  Database db = open();
  EXPECT_EQ(read_device_id(db), "");
  EXPECT_EQ(one(db, "SELECT device_id FROM app_sync_state WHERE id = 1"), "") << "reading creates nothing";

  const std::string id = get_or_create_device_id(db);
  // The whole text must match: lower-case hex with 4 as the version digit and 8, 9, a or b leading
  // the fourth group.
  EXPECT_TRUE(std::regex_match(id, kUuidV4)) << id;
  EXPECT_EQ(get_or_create_device_id(db), id);
  EXPECT_EQ(read_device_id(db), id);
  // A second connection finds the id while the first is still open, so it was committed to the
  // file and not just remembered by `db`.
  Database again = open();
  EXPECT_EQ(read_device_id(again), id);
}

TEST_F(StoreTest, BlankDeviceIdentityCountsAsMissing) {
  Database db = open();
  // The last text is a no-break space and an ideographic space in UTF-8, so blank covers more than
  // ASCII white space.
  for (const char* blank : {"   ", "\t\n", "\xC2\xA0\xE3\x80\x80"}) {
    ASSERT_TRUE(db.run("UPDATE app_sync_state SET device_id = ?1 WHERE id = 1", blank).ok());
    EXPECT_EQ(read_device_id(db), "");
    const std::string id = get_or_create_device_id(db);
    EXPECT_TRUE(std::regex_match(id, kUuidV4)) << id;
    // The new id must replace the blank text in the row; returning it alone would give a different
    // id on the next call.
    EXPECT_EQ(one(db, "SELECT device_id FROM app_sync_state WHERE id = 1"), id);
  }
}

TEST_F(StoreTest, DeviceIdentityRecreatesAMissingStateRow) {
  Database db = open();
  // The language is moved off its default before the row goes, so the "en" below shows a row built
  // from defaults and not the old one brought back.
  ASSERT_TRUE(db.run("UPDATE app_sync_state SET language = 'es' WHERE id = 1").ok());
  ASSERT_TRUE(db.run("DELETE FROM app_sync_state").ok());
  const std::string id = get_or_create_device_id(db);
  // The final 1 is the result of comparing the two times: a recreated row carries the same text in
  // both.
  EXPECT_EQ(one(db, "SELECT id || '|' || sync_enabled || '|' || language || '|' || device_id || '|' || "
                    "(created_at = updated_at) FROM app_sync_state"),
            "1|0|en|" + id + "|1");
}

TEST_F(StoreTest, DeviceIdentityKeepsTheRestOfTheRow) {
  Database db = open();
  ASSERT_TRUE(db.run("UPDATE app_sync_state SET language = 'es', last_server_cursor = 'c9' WHERE id = 1").ok());
  get_or_create_device_id(db);
  EXPECT_EQ(one(db, "SELECT language || last_server_cursor FROM app_sync_state"), "esc9");
}

// Account a has no place and a blank `updated_at`, so it gets place 1 and its `created_at` as
// update time. Account b has both and keeps them. Account c lacks just the place and gets 3, not
// 2: the deleted b still counts when places are given out, although its own stays 7. The inserts
// name no `sync_status`, and the fix-ups must leave it at "synced", so they do not look like edits
// by the user.
TEST_F(StoreTest, AccountFixUpsBackFillAndPlaceAccounts) {
  {
    Database db = open();
    const char* insert =
        "INSERT INTO accounts (id, label, host, port, username, enc_password, sort_order, updated_at, "
        "created_at) VALUES (?1, 'x', 'h', 993, 'u', 'p', ?2, ?3, ?4)";
    ASSERT_TRUE(db.run(insert, "a", 0, "", "2025-01-01T00:00:00+00:00").ok());
    ASSERT_TRUE(db.run(insert, "b", 7, "2025-05-05T00:00:00+00:00", "2025-02-01T00:00:00+00:00").ok());
    ASSERT_TRUE(db.run(insert, "c", 0, "2025-06-06T00:00:00+00:00", "2025-03-01T00:00:00+00:00").ok());
    ASSERT_TRUE(db.run("UPDATE accounts SET deleted_at = 'gone' WHERE id = 'b'").ok());
  }
  Database db = open();
  EXPECT_EQ(one(db, "SELECT group_concat(id || ':' || sort_order || ':' || updated_at || ':' || sync_status, ' ') "
                    "FROM (SELECT * FROM accounts ORDER BY id)"),
            "a:1:2025-01-01T00:00:00+00:00:synced "
            "b:7:2025-05-05T00:00:00+00:00:synced "
            "c:3:2025-06-06T00:00:00+00:00:synced");
}

TEST_F(StoreTest, BuiltInRowsAreRestoredButKeepTheUsersState) {
  {
    Database db = open();
    // The first four columns belong to the rule's definition and must be put back; the rest, from
    // `deleted_at` on, are state that the restore must leave alone.
    ASSERT_TRUE(db.run("UPDATE sorting_rules SET keywords = '[\"x\"]', ai_prompt = 'p', stop_on_match = 1, "
                       "auto_delete_days = 9, deleted_at = 'gone', sync_status = 'pending', "
                       "last_modified_device_id = 'dev', updated_at = 'u1' WHERE id = 'system-rule-vendor-promotions'")
                    .ok());
    ASSERT_TRUE(db.run("UPDATE virtual_folders SET name = 'Mine', sort_order = 9, color = '#fff', "
                       "auto_delete_days = 30 WHERE id = 'system-vf-blocked'")
                    .ok());
    ASSERT_TRUE(db.run("UPDATE ai_settings SET ollama_model = 'mistral', provider = 'ollama'").ok());
    ASSERT_TRUE(db.run("UPDATE app_sync_state SET language = 'es'").ok());
    ASSERT_TRUE(db.run("UPDATE app_theme_active SET theme_json = '{\"a\":1}'").ok());
  }
  Database db = open();
  // The prompt is compared by its length, 220, against the single character written above.
  // `updated_at` is still "u1", so restoring a definition does not count as a change to the rule.
  EXPECT_EQ(one(db, "SELECT keywords || '|' || length(ai_prompt) || '|' || stop_on_match || '|' || "
                    "auto_delete_days || '|' || deleted_at || '|' || sync_status || '|' || "
                    "last_modified_device_id || '|' || updated_at FROM sorting_rules "
                    "WHERE id = 'system-rule-vendor-promotions'"),
            "[\"coupons\",\"discount\",\"low rate\",\"special offer\",\"% off\",\"deals\"]|220|0|0|gone|pending|dev|u1")
      << "definitions restored; a deleted built-in rule stays deleted and keeps its sync state";
  // Name and order come back, while the color and the 30 days stay. `auto_delete_days` is thus the
  // user's on a folder, but part of the definition on a rule.
  EXPECT_EQ(one(db, "SELECT name || '|' || sort_order || '|' || color || '|' || auto_delete_days "
                    "FROM virtual_folders WHERE id = 'system-vf-blocked'"),
            "Blocked|3|#fff|30");
  EXPECT_EQ(one(db, "SELECT provider || ollama_model FROM ai_settings"), "ollamamistral");
  EXPECT_EQ(one(db, "SELECT language FROM app_sync_state"), "es");
  EXPECT_EQ(one(db, "SELECT theme_json FROM app_theme_active"), "{\"a\":1}");
  // The counts show that restoring rewrote the existing rows and added no second copies.
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM sorting_rules"), "3");
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM virtual_folders"), "4");
}

TEST_F(StoreTest, ReKeyingTakesTheEarliestOlderCopyOnly) {
  {
    Database db = open();
    // Re-keying is tried when the built-in id is absent, so that row has to go first.
    ASSERT_TRUE(db.run("DELETE FROM sorting_rules WHERE id = 'system-rule-vendors'").ok());
    const char* insert =
        "INSERT INTO sorting_rules (id, name, folder, is_system, enabled, created_at, updated_at) "
        "VALUES (?1, ?2, 'F', ?3, 1, ?4, ?4)";
    // "late" is inserted before "early", so picking by insertion order would take the wrong row.
    // "user" has the earliest date of the three but is not a system rule, so it must not be taken.
    ASSERT_TRUE(db.run(insert, "late", "Vendors", 1, "2025-02-01").ok());
    ASSERT_TRUE(db.run(insert, "early", "Vendors", 1, "2025-01-01").ok());
    ASSERT_TRUE(db.run(insert, "user", "Vendors", 0, "2024-01-01").ok());
  }
  Database db = open();
  // "early" has vanished as an id, and its date now stands under the built-in id: the row was
  // renamed, not replaced. "late" stays as a second system rule of that name.
  EXPECT_EQ(one(db, "SELECT group_concat(id || ':' || created_at, ' ') FROM "
                    "(SELECT * FROM sorting_rules WHERE name = 'Vendors' ORDER BY id)"),
            "late:2025-02-01 system-rule-vendors:2025-01-01 user:2024-01-01");
}

// The rows already match their definitions when the triggers are added, yet the open must still
// report the refusal, as an upsert onto an existing row fires an update trigger even when the
// values are equal.
TEST_F(StoreTest, AFailingBuiltInWriteStopsTheOpenWithItsText) {
  struct Case {
    const char* trigger;
    const char* error;
  } cases[] = {
      {"CREATE TRIGGER t BEFORE UPDATE ON sorting_rules BEGIN SELECT RAISE(ABORT, 'rules locked'); END",
       "Failed to ensure system rule 'Vendor Due and Pay': rules locked"},
      {"CREATE TRIGGER t BEFORE UPDATE ON virtual_folders WHEN old.id = 'system-vf-vendors' "
       "BEGIN SELECT RAISE(ABORT, 'folders locked'); END",
       "Failed to ensure system virtual folder 'Vendors': folders locked"},
  };
  { Database first = open(); }
  for (const auto& c : cases) {
    {
      // A plain connection is needed to swap the triggers: in the second round the first trigger
      // is still in the file and would make `open_database()` fail.
      auto raw = Database::open_file(db_file());
      ASSERT_TRUE(raw.ok());
      Database& db = *raw;
      // The rules are written before the folders, so a rules trigger left over from the first
      // round would hide the folder error.
      ASSERT_TRUE(db.exec("DROP TRIGGER IF EXISTS t").ok());
      ASSERT_TRUE(db.exec(c.trigger).ok());
    }
    auto failed = open_database();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), c.error);
  }
}

TEST_F(StoreTest, OpenFailuresNameTheStep) {
  ::unsetenv("XDG_DATA_HOME");
  // The value is copied into a string before `unsetenv`, after which the pointer from `getenv` may
  // no longer be used.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("HOME");
  auto none = open_database();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Could not find data directory");
  // The environment belongs to the whole process, so HOME is put back for the code that runs after
  // this.
  if (!home.empty()) ::setenv("HOME", home.c_str(), 1);

  // A plain file where the data directory's parent should be.
  const std::string blocker = home_ + "/file";
  { std::ofstream(blocker) << "x"; }
  ::setenv("XDG_DATA_HOME", blocker.c_str(), 1);
  auto no_dir = open_database();
  ASSERT_FALSE(no_dir.ok());
  EXPECT_EQ(no_dir.error(), "Could not create app data dir: Not a directory");

  // A directory where the database file should be.
  ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
  // `create_directories` also makes the parents, so the data directory itself is fine and the open
  // gets as far as the database file.
  std::filesystem::create_directories(db_file());
  auto no_file = open_database();
  ASSERT_FALSE(no_file.ok());
  // `rfind` with position 0 tests for the prefix alone; the text after it comes from further down
  // and is not pinned.
  EXPECT_EQ(no_file.error().rfind("DB open failed: ", 0), 0u) << no_file.error();
}

TEST_F(StoreTest, ConnectionsOfManyThreadsAllOpen) {
  { Database first = open(); }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&failures] {
      for (int i = 0; i < 15; ++i) {
        auto db = open_database();
        // Eight threads with 15 rounds each make 120 opens and writes on one file. A write that
        // gives up on a lock counts as a failure, so each has to wait its turn.
        if (!db || !db->run("UPDATE app_theme_active SET theme_json = 'x'").ok()) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(StoreTest, ConnectionsOfManyThreadsAllOpenWhileEachHasARuleToRestore) {
  { Database first = open(); }
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value, because the loop changes it while the thread runs; the rest is
    // shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      auto editor = Database::open_file(db_file());
      // The test's own edits are not under test: on a loaded machine they
      // may wait behind the eight opens for longer than the store's 5 s.
      if (editor) sqlite3_busy_timeout(editor->handle(), 60000);
      // The priorities written are t * 100 + i with i up to 14: 0 to 14, 100 to 114, and so on to
      // 714. None of them is the definition's 48, so each edit really leaves something to restore.
      for (int i = 0; i < 15; ++i) {
        // Every open finds this built-in rule off its definition.
        auto edited = editor ? editor->run("UPDATE sorting_rules SET priority = ?1 WHERE id = 'system-rule-vendors'",
                                           t * 100 + i)
                             : Result<void>(Err(editor.error()));
        auto db = open_database();
        if (!edited || !db) {
          std::lock_guard<std::mutex> lock(mutex);
          failures.push_back(!edited ? "edit: " + edited.error() : "open: " + db.error());
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, std::vector<std::string>());
  Database db = open();
  // Whichever thread's edit or restore came last, the open just above has put the definition's 48
  // back.
  EXPECT_EQ(one(db, "SELECT priority FROM sorting_rules WHERE id = 'system-rule-vendors'"), "48");
}

TEST_F(StoreTest, StrictReadsAndBindErrorsAreReported) {
  Database db = open();
  auto st = db.prepare("SELECT 'a', 5, NULL, x'00'");
  ASSERT_TRUE(st.ok());
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(*st->text(0), "a");
  EXPECT_EQ(*st->integer(1), 5);
  // Reads do not convert: the integer 5 is refused as text and 'a' as an integer, where SQLite's
  // own column functions would convert both.
  EXPECT_FALSE(st->text(1).ok());
  EXPECT_FALSE(st->integer(0).ok());
  EXPECT_FALSE(st->text(2).ok());
  // NULL is an error for `text` but a successful read without a value for `opt_text`.
  EXPECT_FALSE(st->opt_text(2)->has_value());
  EXPECT_EQ(st->text(3).error(), "Invalid column type Blob at index: 3, name: x'00'");
  EXPECT_FALSE(st->text(9).ok());

  auto bad = db.prepare("SELECT ?1");
  // The statement has one parameter, so index 2 is out of range. The failed bind is kept and
  // reported by the next `step`, which lets callers bind without checking each call.
  bad->bind(2, "out of range");
  EXPECT_FALSE(bad->step().ok());

  EXPECT_EQ(db.prepare("SELEC 1").error(), "near \"SELEC\": syntax error");
}

TEST_F(StoreTest, TransactionRollsBackUnlessCommitted) {
  Database db = open();
  {
    auto tx = Transaction::begin(db);
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(db.run("UPDATE app_sync_state SET language = 'fr'").ok());
  }
  // The transaction left its scope without a commit, so "fr" is undone and the default is read
  // again.
  EXPECT_EQ(one(db, "SELECT language FROM app_sync_state"), "en");
  {
    auto tx = Transaction::begin(db, true);
    ASSERT_TRUE(db.run("UPDATE app_sync_state SET language = 'de'").ok());
    ASSERT_TRUE(tx->commit().ok());
  }
  // After a commit, the end of the scope must not undo anything.
  EXPECT_EQ(one(db, "SELECT language FROM app_sync_state"), "de");
}

}  // namespace
}  // namespace vantaro::db::testing
