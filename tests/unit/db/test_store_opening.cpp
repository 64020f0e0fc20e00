// Opening an existing store: every store, edited by the user, by sync or
// by hand, must come out of `ensure_schema` with exactly the rows and the
// result text that running the opening steps one statement at a time, each
// committing by itself, gives. That step-by-step open is kept here as the
// reference, written out on its own, and both run on copies of one file.
// A store that needs nothing must also come out byte for byte unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "db/builtin_rows.hpp"
#include "db/schema.hpp"
#include "db/time_text.hpp"
#include "store_fixture.hpp"

namespace vantaro::db::testing {
namespace {

// ---- The step-by-step open, the reference ----------------------------------

Result<void> reference_rules(Database& db) {
  // One clock reading serves the whole pass, so rules inserted together carry the same time.
  const std::string now = now_rfc3339();
  for (const SystemRule& rule : system_rules()) {
    std::int64_t count = 0;
    auto counted = db.prepare("SELECT COUNT(*) FROM sorting_rules WHERE id = ?1");
    bool count_read = false;
    if (counted) {
      counted->bind_all(rule.id);
      auto row = counted->step();
      if (row && *row && counted->integer(0).ok()) {
        count = *counted->integer(0);
        count_read = true;
      }
    }
    // A count that could not be read is treated like a missing rule, so the search for an older
    // copy still runs.
    if (!count_read || count == 0) {
      // An older copy is a system rule of the same name under another id. Asking for `is_system =
      // 1` keeps a user's rule of that name out, and of several copies the earliest created one is
      // taken.
      auto older = db.prepare(
          "SELECT id FROM sorting_rules WHERE is_system = 1 AND name = ?1 ORDER BY created_at ASC LIMIT 1");
      if (older) {
        older->bind_all(rule.name);
        auto row = older->step();
        // The result of the re-key is dropped on purpose: if it fails, the insert below makes a
        // new row and the old copy keeps its id. The "re-keying refused" case ends that way, with
        // both "old" and "system-rule-vendors" in the table.
        if (row && *row && older->text(0).ok()) {
          (void)db.run("UPDATE sorting_rules SET id = ?1 WHERE id = ?2", rule.id, *older->text(0));
        }
      }
    }
    // The update list decides what an open may overwrite. `enabled`, `deleted_at`, the sync
    // columns and both times are missing from it, so an existing rule keeps them, while a new one
    // starts enabled and synced with ?12 as both times. After a successful re-key this takes the
    // update path, so the older copy's state and `created_at` survive under the built-in id.
    auto written = db.run(
        "INSERT INTO sorting_rules (id, name, description, folder, keywords, match_from, match_subject, "
        "match_body, require_trusted_vendor, ai_enabled, ai_prompt, priority, enabled, stop_on_match, "
        "is_system, auto_delete_days, created_at, updated_at, sync_status, last_modified_device_id) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, ?9, ?10, ?11, 1, 0, 1, 0, ?12, ?12, 'synced', '') "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, description = excluded.description, "
        "folder = excluded.folder, keywords = excluded.keywords, match_from = excluded.match_from, "
        "match_subject = excluded.match_subject, match_body = excluded.match_body, "
        "require_trusted_vendor = excluded.require_trusted_vendor, ai_enabled = excluded.ai_enabled, "
        "ai_prompt = excluded.ai_prompt, priority = excluded.priority, stop_on_match = excluded.stop_on_match, "
        "is_system = excluded.is_system, auto_delete_days = excluded.auto_delete_days",
        rule.id, rule.name, rule.description, rule.folder, rule.keywords, rule.match_from, rule.match_subject,
        rule.match_body, rule.ai_enabled, rule.ai_prompt, rule.priority, now);
    // The first refused rule ends the pass; rules written before it stay, since each statement has
    // committed by itself.
    if (!written) return Err(std::string("Failed to ensure system rule '") + rule.name + "': " + written.error());
  }
  return Ok();
}

Result<void> reference_folders(Database& db) {
  const std::string now = now_rfc3339();
  for (const SystemFolder& folder : system_virtual_folders()) {
    // Unlike a rule, a built-in folder that was deleted comes back: `deleted_at` is cleared on
    // conflict. Color, icon and `updated_at` are not in the update list and keep what the user
    // has.
    auto written = db.run(
        "INSERT INTO virtual_folders (id, name, scope, account_id, sort_order, color, icon, created_at, "
        "updated_at, deleted_at) VALUES (?1, ?2, 'system', '', ?3, '', '', ?4, ?4, NULL) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, sort_order = excluded.sort_order, deleted_at = NULL",
        folder.id, folder.name, folder.sort_order, now);
    if (!written) {
      return Err(std::string("Failed to ensure system virtual folder '") + folder.name + "': " + written.error());
    }
  }
  return Ok();
}

Result<void> reference_open(Database& db) {
  // The order of the steps and their SQL come from `schema_steps()`; the two kinds of built-in
  // rows are what this reference writes out itself. No transaction is opened around the loop, so
  // each step stays done even if a later one fails.
  for (const SchemaStep& step : schema_steps()) {
    Result<void> done = Ok();
    if (step.kind == StepKind::kSystemRules) {
      done = reference_rules(db);
    } else if (step.kind == StepKind::kSystemFolders) {
      // A step without a `failure_prefix` may fail and the open goes on, as for an index or a seed
      // row that cannot be written. With a prefix the failure becomes the result, for example
      // "Vendors table init failed: " followed by SQLite's text.
      done = reference_folders(db);
    } else if (auto ran = db.exec(step.sql); !ran && step.failure_prefix != nullptr) {
      done = Err(step.failure_prefix + ran.error());
    }
    // Steps after the failed one must not run, which the cases check by leaving later rows
    // missing.
    if (!done) return done;
  }
  return Ok();
}

// ---- Comparing two stores ---------------------------------------------------

std::string file_bytes(const std::string& path) {
  // Binary mode and the stream buffer copy give the exact bytes, with nothing skipped or
  // translated.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// A time text written by this run (not earlier than `since`, to the
// second) reads "<now>": the two opens take their own clock readings.
std::string masked(const std::string& text, const std::string& since) {
  // The separator may be "T" or a space, and whatever follows the seconds is accepted. A bare date
  // such as "2020-03-01" does not match and is compared as it stands.
  static const std::regex kTime(R"(^\d{4}-\d\d-\d\d[T ]\d\d:\d\d:\d\d.*)");
  if (!std::regex_match(text, kTime)) return text;
  // The first 19 characters run to the seconds, and position 10 is the separator. With it set to
  // "T", texts of both forms have the same fixed width and compare as strings in order of time. A
  // "2020-01-01T00:00:00+00:00" set by a case is earlier than `since` and stays readable, so an
  // open that wrongly replaced it would show up as a difference.
  std::string second = text.substr(0, 19);
  second[10] = 'T';
  return second >= since.substr(0, 19) ? "<now>" : text;
}

// The schema and every row of every table, each value with its type, in
// rowid order; one error line when the file cannot be read.
std::vector<std::string> dump(const std::string& path, const std::string& since) {
  // A plain connection is used so that reading the store does not run the opening steps and repair
  // what is to be compared.
  auto db = Database::open_file(path);
  if (!db) return {"<open: " + db.error() + ">"};
  std::vector<std::string> lines;
  std::vector<std::string> tables;
  // Sorting by type and name makes the order in which tables and indexes were created irrelevant.
  // The root page is not selected, as it tells where a table lies in the file and not what it
  // holds.
  auto master = db->prepare("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
  if (!master) return {"<schema: " + master.error() + ">"};
  while (*master->step()) {
    lines.push_back(master->text_or_empty(0) + " " + master->text_or_empty(1) + " " +
                    master->text_or_empty(2) + " " + master->text_or_empty(3));
    // The names are gathered first, and the tables are read once the schema listing is finished.
    if (master->text_or_empty(0) == "table") tables.push_back(master->text_or_empty(1));
  }
  for (const std::string& table : tables) {
    // The rowid is part of each line, so rows inserted in another order, or deleted and inserted
    // anew under another rowid, make the dumps differ even if their columns agree.
    auto rows = db->prepare("SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid");
    // A table that refuses the query leaves its error as a line, and the remaining tables are
    // still dumped.
    if (!rows) {
      lines.push_back("<" + table + ": " + rows.error() + ">");
      continue;
    }
    while (*rows->step()) {
      std::string line = table + ":";
      for (int i = 0; i < rows->column_count(); ++i) {
        // SQLite numbers its types from 1 for integer to 5 for null, so slot 0 is a filler. The
        // type name keeps apart values that may print alike: a NULL from an empty text, or
        // keywords stored as a blob from the same keywords stored as text.
        static const char* kTypes[] = {"?", "int", "real", "text", "blob", "null"};
        line += std::string(" ") + kTypes[rows->column_type(i)] + "=" + masked(rows->text_or_empty(i), since);
      }
      lines.push_back(line);
    }
  }
  return lines;
}

// The "error: " prefix matches the form in which the cases spell their expected `result`.
std::string result_text(const Result<void>& result) { return result ? "ok" : "error: " + result.error(); }

// ---- The stores -------------------------------------------------------------

enum class Writes { kYes, kNo, kEither };

// `writes` says what must happen to the bytes of the file: changed for `kYes`, identical for
// `kNo`, not checked for `kEither`. `result` is in the form `result_text` gives and defaults to a
// successful open.
struct Case {
  std::string name;
  std::string edits;  // SQL run on a complete store; "<empty>" starts from an empty file
  Writes writes;
  std::string result = "ok";
};

// The text stops before VALUES, so each case adds its own rows. The last three values are the
// place, `updated_at` and `created_at`, which are the columns the account fix-ups look at.
const char* kAccountInsert =
    "INSERT INTO accounts (id, label, host, port, username, enc_password, sort_order, updated_at, created_at) ";

// The cases run from stores that need nothing, through stores with something to restore, to stores
// where a step is refused. A new case needs `kNo` if the open has nothing to change, even when
// user columns differ from their defaults.
std::vector<Case> cases() {
  // Two cases are easy to misread. An account with both times blank has nothing to fill
  // `updated_at` from, so the fix-up would write blank over blank and the file must stay
  // untouched. RAISE(ROLLBACK) ends the whole surrounding transaction: in the reference that is
  // one statement, so the steps before it stay done, and an open that groups its steps into one
  // transaction has to end with the same rows.
  std::vector<Case> all = {
      {"unchanged", "", Writes::kNo},
      {"user state of a built-in rule",
       "UPDATE sorting_rules SET enabled = 0, deleted_at = '2024-01-01T00:00:00+00:00', sync_status = 'pending', "
       "last_synced_at = '2024-02-01T00:00:00+00:00', last_modified_device_id = 'dev-1', "
       "created_at = '2020-01-01T00:00:00+00:00', updated_at = '2021-01-01T00:00:00+00:00' "
       "WHERE id = 'system-rule-vendor-promotions'",
       Writes::kNo},
      {"user columns of a built-in folder",
       "UPDATE virtual_folders SET color = '#fff', icon = 'bell', auto_delete_days = 30, "
       "updated_at = '2021-01-01T00:00:00+00:00', sync_status = 'pending' WHERE id = 'system-vf-blocked'",
       Writes::kNo},
      {"settings rows and user records",
       "UPDATE app_sync_state SET language = 'es', device_id = 'dev-1';"
       "UPDATE ai_settings SET provider = 'ollama', ollama_model = 'mistral';"
       "UPDATE app_theme_active SET theme_json = '{\"a\":1}';"
       "INSERT INTO sorting_rules (id, name, folder, created_at, updated_at) VALUES ('r1', 'Mine', 'F', 'c', 'u');"
       "INSERT INTO virtual_folders (id, name, account_id, created_at, updated_at) VALUES ('f1', 'Mine', 'a', 'c', 'u');"
       "INSERT INTO contacts (id, email, created_at, updated_at) VALUES ('c1', 'a@b.test', 'c', 'u');"
       "INSERT INTO vendors (id, vendor_url, created_at, updated_at) VALUES ('v1', 'b.test', 'c', 'u');"
       "INSERT INTO app_saved_themes (id, name, theme_json, created_at, updated_at) VALUES ('t1', 'n', '{}', 'c', 'u');"
       "INSERT INTO mail_messages (account_id, mailbox, uid) VALUES ('a', 'INBOX', 7);" +
           std::string(kAccountInsert) +
           "VALUES ('a', 'l', 'h', 993, 'u', 'p', 2, '2020-01-02T00:00:00+00:00', '2020-01-01T00:00:00+00:00')",
       Writes::kNo},
      {"account whose blank updated_at a fix-up would leave blank",
       std::string(kAccountInsert) + "VALUES ('a', 'l', 'h', 993, 'u', 'p', 1, '', '')", Writes::kNo},

      {"the user's edits",
       "UPDATE sorting_rules SET priority = 10, folder = 'Elsewhere', sync_status = 'pending' "
       "WHERE id = 'system-rule-vendor-due-pay';"
       "UPDATE sorting_rules SET enabled = 0, keywords = '[\"x\"]' WHERE id = 'system-rule-vendor-promotions';"
       "DELETE FROM sorting_rules WHERE id = 'system-rule-vendors';"
       "INSERT INTO sorting_rules (id, name, folder, is_system, enabled, created_at, updated_at, deleted_at) "
       "VALUES ('old-vendors', 'Vendors', 'X', 1, 0, '2020-01-01T00:00:00+00:00', '2020-01-01T00:00:00+00:00', "
       "'2020-06-01T00:00:00+00:00');"
       "UPDATE virtual_folders SET deleted_at = '2025-01-01T00:00:00+00:00', name = 'Junk' "
       "WHERE id = 'system-vf-blocked';"
       "UPDATE app_sync_state SET language = 'es';" +
           std::string(kAccountInsert) +
           "VALUES ('a', 'l', 'h', 993, 'u', 'p', 0, '', '2020-01-01T00:00:00+00:00'), "
           "('b', 'l', 'h', 993, 'u', 'p', 0, '2020-03-01', '2020-02-01T00:00:00+00:00')",
       Writes::kYes},
      {"built-in rule removed", "DELETE FROM sorting_rules WHERE id = 'system-rule-vendor-due-pay'", Writes::kYes},
      {"built-in rule keywords stored as a blob",
       "UPDATE sorting_rules SET keywords = CAST(keywords AS BLOB) WHERE id = 'system-rule-vendors'", Writes::kYes},
      {"built-in folder removed", "DELETE FROM virtual_folders WHERE id = 'system-vf-vendors'", Writes::kYes},
      {"built-in folder renamed", "UPDATE virtual_folders SET name = 'X' WHERE id = 'system-vf-vendors'",
       Writes::kYes},
      {"built-in folder moved", "UPDATE virtual_folders SET sort_order = 9 WHERE id = 'system-vf-vendors'",
       Writes::kYes},
      {"built-in folder deleted", "UPDATE virtual_folders SET deleted_at = 'then' WHERE id = 'system-vf-vendors'",
       Writes::kYes},
      {"ai_settings row missing", "DELETE FROM ai_settings", Writes::kYes},
      {"app_theme_active row missing", "DELETE FROM app_theme_active", Writes::kYes},
      {"app_sync_state row missing", "DELETE FROM app_sync_state", Writes::kYes},
      {"account with blank updated_at",
       std::string(kAccountInsert) + "VALUES ('a', 'l', 'h', 993, 'u', 'p', 1, '', '2020-01-01')", Writes::kYes},
      {"account without a place",
       std::string(kAccountInsert) + "VALUES ('a', 'l', 'h', 993, 'u', 'p', 0, 'u', '2020-01-01')", Writes::kYes},
      {"table missing", "DROP TABLE mail_messages", Writes::kYes},
      {"index missing", "DROP INDEX idx_sorting_rules_priority", Writes::kYes},
      {"empty file", "<empty>", Writes::kYes},
      {"a trigger that fails nothing", "CREATE TRIGGER t AFTER INSERT ON contacts BEGIN SELECT 1; END",
       Writes::kEither},

      {"built-in rule writes refused",
       "CREATE TRIGGER t BEFORE UPDATE ON sorting_rules BEGIN SELECT RAISE(ABORT, 'rules locked'); END;" +
           std::string(kAccountInsert) + "VALUES ('a', 'l', 'h', 993, 'u', 'p', 0, '', '2020-01-01')",
       Writes::kYes, "error: Failed to ensure system rule 'Vendor Due and Pay': rules locked"},
      {"third built-in folder refused, the first two restored, later steps not run",
       "UPDATE virtual_folders SET deleted_at = 'then', name = 'X';"
       "DELETE FROM app_theme_active; DELETE FROM ai_settings;"
       "CREATE TRIGGER t BEFORE UPDATE ON virtual_folders WHEN old.id = 'system-vf-vendors' "
       "BEGIN SELECT RAISE(ABORT, 'folders locked'); END",
       Writes::kYes, "error: Failed to ensure system virtual folder 'Vendors': folders locked"},
      {"a folder write that rolls the whole transaction back",
       "UPDATE virtual_folders SET deleted_at = 'then'; DELETE FROM ai_settings;"
       "CREATE TRIGGER t BEFORE UPDATE ON virtual_folders WHEN old.id = 'system-vf-vendor-promotions' "
       "BEGIN SELECT RAISE(ROLLBACK, 'all undone'); END",
       Writes::kYes, "error: Failed to ensure system virtual folder 'Vendor Promos': all undone"},
      {"re-keying refused",
       "CREATE TRIGGER t BEFORE UPDATE OF id ON sorting_rules BEGIN SELECT RAISE(ABORT, 'no re-key'); END;"
       "DELETE FROM sorting_rules WHERE id = 'system-rule-vendors';"
       "INSERT INTO sorting_rules (id, name, folder, is_system, created_at, updated_at) "
       "VALUES ('old', 'Vendors', 'X', 1, '2020-01-01', '2020-01-01')",
       Writes::kYes},
      {"a table that cannot be made stops the open",
       "DROP TABLE vendors; CREATE INDEX vendors ON contacts (email); DELETE FROM ai_settings;" +
           std::string(kAccountInsert) + "VALUES ('a', 'l', 'h', 993, 'u', 'p', 0, '', '2020-01-01')",
       Writes::kYes, "error: Vendors table init failed: there is already an index named vendors"},
      {"an index that cannot be made is passed over",
       "DROP INDEX idx_sorting_rules_priority; CREATE TABLE idx_sorting_rules_priority (x);"
       "DELETE FROM virtual_folders WHERE id = 'system-vf-blocked'",
       Writes::kYes},
      {"a seed that cannot be written is passed over",
       "DELETE FROM ai_settings;"
       "CREATE TRIGGER t BEFORE INSERT ON ai_settings BEGIN SELECT RAISE(ABORT, 'no seed'); END;"
       "DELETE FROM app_sync_state",
       Writes::kYes},
  };
  // Each definition column of a built-in rule, one at a time.
  for (const char* column : {"name", "description", "folder", "keywords", "ai_prompt"}) {
    // Editing one column per case shows that a difference in that column alone is noticed; a
    // combined edit would pass as long as one of them was.
    all.push_back({std::string("built-in rule ") + column + " edited",
                   std::string("UPDATE sorting_rules SET ") + column +
                       " = 'changed' WHERE id = 'system-rule-vendor-promotions'",
                   Writes::kYes});
  }
  // These columns hold numbers, so they get an unquoted 7. It has to differ from the definition's
  // value in each of them, or the store would need no write and the case would fail its `kYes`.
  for (const char* column : {"match_from", "match_subject", "match_body", "require_trusted_vendor", "ai_enabled",
                             "priority", "stop_on_match", "is_system", "auto_delete_days"}) {
    // With `is_system` at 7 the rule no longer counts as a system rule in the search for older
    // copies, but its id is still present, so it is restored in place without any re-keying.
    all.push_back({std::string("built-in rule ") + column + " edited",
                   std::string("UPDATE sorting_rules SET ") + column +
                       " = 7 WHERE id = 'system-rule-vendor-promotions'",
                   Writes::kYes});
  }
  return all;
}

// For each case one base file is built and edited, then copied twice. `ensure_schema` opens one
// copy and the reference the other, and the results, the dumps and the bytes are compared. Each
// connection sits in its own scope, because a file is to be copied or read only after the
// connection to it has closed.
TEST_F(StoreTest, OpeningLeavesWhatTheStepByStepOpenLeaves) {
  const std::string base = home_ + "/base.db";
  const std::string ours = home_ + "/ours.db";
  const std::string theirs = home_ + "/theirs.db";
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // The base is removed so that no edits of the previous case carry over into this one.
    std::filesystem::remove(base);
    {
      auto db = Database::open_file(base);
      ASSERT_TRUE(db.ok());
      // The complete store is made by the reference and not by `ensure_schema`, so the starting
      // point does not depend on the code under test. For "<empty>" nothing is run, and the file
      // stays as opening it left it.
      if (c.edits != "<empty>") {
        ASSERT_EQ(result_text(reference_open(*db)), "ok");
        ASSERT_EQ(result_text(db->exec(c.edits)), "ok");
      }
    }
    // `ours` and `theirs` are still there from the previous case, so without `overwrite_existing`
    // the second case would fail here.
    std::filesystem::copy_file(base, ours, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(base, theirs, std::filesystem::copy_options::overwrite_existing);
    const std::string before = file_bytes(ours);
    // Read before both opens, so a time written by either is not earlier than this and gets masked
    // in both dumps.
    const std::string since = now_rfc3339();

    std::string our_result, their_result;
    {
      auto db = Database::open_file(ours);
      ASSERT_TRUE(db.ok());
      our_result = result_text(ensure_schema(*db));
    }
    {
      auto db = Database::open_file(theirs);
      ASSERT_TRUE(db.ok());
      their_result = result_text(reference_open(*db));
    }
    // Comparing with the written-out result as well as with the reference catches a change that
    // alters both opens in the same way.
    EXPECT_EQ(our_result, c.result);
    EXPECT_EQ(our_result, their_result);
    EXPECT_EQ(dump(ours, since), dump(theirs, since));
    // Equal rows would not prove that nothing was written: a commit that changes pages also moves
    // the change counter in the file's header, so the bytes tell even when the rows look the same.
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole database files.
    if (c.writes == Writes::kNo) {
      EXPECT_TRUE(file_bytes(ours) == before) << "the file was written";
    }
    // This guards the cases themselves: an edit that leaves nothing to restore would otherwise
    // pass without testing anything.
    if (c.writes == Writes::kYes) {
      EXPECT_FALSE(file_bytes(ours) == before) << "nothing was written";
    }
  }
}

TEST_F(StoreTest, AFileThatIsNotADatabaseFailsTheFirstStepAndStaysAsItWas) {
  std::filesystem::create_directories(dir());
  const std::string content(4096, 'x');
  { std::ofstream(db_file(), std::ios::binary) << content; }
  auto failed = open_database();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "DB init failed: file is not a database");
  EXPECT_TRUE(file_bytes(db_file()) == content);
  // One entry in the directory means the failed open left no journal or log file beside the
  // untouched content.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), std::filesystem::directory_iterator()), 1);
}

TEST_F(StoreTest, AnUnchangedStoreOpensWhileAnotherConnectionWrites) {
  { Database first = open(); }
  auto other = Database::open_file(db_file());
  ASSERT_TRUE(other.ok());
  // From here until the commit, `other` holds an uncommitted change. An open that had to write
  // would wait for it in vain, as the commit comes later in this same thread.
  auto tx = Transaction::begin(*other, true);
  ASSERT_TRUE(tx.ok());
  ASSERT_TRUE(other->run("UPDATE app_sync_state SET language = 'es'").ok());

  auto db = open_database();
  // The open succeeds because a store that needs nothing is only read, and in write-ahead-log mode
  // a reader is not held up by a writer.
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_EQ(one(*db, "SELECT language FROM app_sync_state"), "en") << "the other's write is not committed yet";
  ASSERT_TRUE(tx->commit().ok());
  // The same connection now reads "es": each SELECT outside a transaction sees what was committed
  // when it started, so the open left no old view behind.
  EXPECT_EQ(one(*db, "SELECT language FROM app_sync_state"), "es");
}

}  // namespace
}  // namespace vantaro::db::testing
