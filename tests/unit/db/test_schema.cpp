// The schema is a stored format: a freshly created store must match the
// hand-written fixture column by column, check by check, index by index.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "store_fixture.hpp"

namespace vantaro::db::testing {
namespace {

using nlohmann::json;

// Without the environment variable the path is relative to the working directory. EXPECT is used
// because ASSERT needs a function returning void; if the file cannot be read, json::parse throws
// after the path has been reported.
json load_fixture() {
  const char* root = std::getenv("VANTARO_TEST_SOURCE_DIR");
  std::string path = std::string(root ? root : ".") + "/tests/fixtures/schema/schema.json";
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  return json::parse(in);
}

// Names come back in byte order, SQLite's default collation, which matches std::sort on the
// expected lists. The filter drops SQLite's internal objects, such as the automatic indexes behind
// UNIQUE and PRIMARY KEY constraints.
std::vector<std::string> names_of(Database& db, const char* type) {
  std::vector<std::string> names;
  auto st = db.prepare(
      "SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%' ORDER BY name");
  st->bind_all(type);
  while (*st->step()) names.push_back(*st->text(0));
  return names;
}

// Gives an empty string when no object has the name, and also when SQLite keeps NULL as its SQL,
// as it does for automatic indexes.
std::string create_sql(Database& db, const std::string& name) {
  auto st = db.prepare("SELECT sql FROM sqlite_master WHERE name = ?1");
  st->bind_all(name);
  return *st->step() ? st->text_or_empty(0) : std::string();
}

// The texts inside every "CHECK (...)" of a CREATE statement.
json checks_of(const std::string& sql) {
  // Starts as an array so that a statement without CHECK yields [], which does not compare equal
  // to null.
  json checks = json::array();
  for (auto at = sql.find("CHECK"); at != std::string::npos; at = sql.find("CHECK", at + 1)) {
    const auto open = sql.find('(', at);
    int depth = 0;
    for (auto i = open; i < sql.size(); ++i) {
      if (sql[i] == '(') ++depth;
      // Depth finds the matching parenthesis: "CHECK (id IN (1, 2))" goes 1, 2, 1, 0 and keeps "id
      // IN (1, 2)". The && makes the decrement run on ')' alone.
      if (sql[i] == ')' && --depth == 0) {
        checks.push_back(sql.substr(open + 1, i - open - 1));
        break;
      }
    }
  }
  return checks;
}

// Builds one array per column in declaration order. The last value, pk, is 0 outside the primary
// key and otherwise the position in it counted from 1, so the order of a composite key is compared
// too.
json columns_of(Database& db, const std::string& table) {
  json columns = json::array();
  auto st = db.prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
  st->bind_all(table);
  while (*st->step()) {
    // SQLite reports a default as SQL text: DEFAULT '' arrives as two quote characters, while a
    // column without a default gives NULL and becomes JSON null.
    columns.push_back({*st->text(0), *st->text(1), *st->integer(2),
                       st->is_null(3) ? json(nullptr) : json(st->text_or_empty(3)), *st->integer(4)});
  }
  return columns;
}

TEST_F(StoreTest, SchemaMatchesTheStoredFormat) {
  const json fixture = load_fixture();
  Database db = open();

  std::vector<std::string> want_tables, want_indexes;
  for (const auto& [name, _] : fixture["tables"].items()) want_tables.push_back(name);
  for (const auto& [name, _] : fixture["indexes"].items()) want_indexes.push_back(name);
  std::sort(want_tables.begin(), want_tables.end());
  std::sort(want_indexes.begin(), want_indexes.end());
  EXPECT_EQ(names_of(db, "table"), want_tables);
  EXPECT_EQ(names_of(db, "index"), want_indexes);
  EXPECT_TRUE(names_of(db, "trigger").empty());
  EXPECT_TRUE(names_of(db, "view").empty());

  for (const auto& [table, spec] : fixture["tables"].items()) {
    SCOPED_TRACE(table);
    const json got = columns_of(db, table);
    // The sizes must agree before the loop indexes the fixture's columns. A mismatch ends the
    // whole test, leaving later tables unchecked.
    ASSERT_EQ(got.size(), spec["columns"].size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], spec["columns"][i]) << "column " << i;
    EXPECT_EQ(checks_of(create_sql(db, table)), spec["checks"]);
  }

  for (const auto& [index, spec] : fixture["indexes"].items()) {
    SCOPED_TRACE(index);
    auto list = db.prepare("SELECT \"unique\", partial FROM pragma_index_list(?1) WHERE name = ?2");
    list->bind_all(std::string(spec["table"]), index);
    // No row means that the index is not on the table the fixture names, even if an index of that
    // name exists elsewhere.
    ASSERT_TRUE(*list->step());
    EXPECT_EQ(*list->integer(0) != 0, spec["unique"].get<bool>());
    EXPECT_EQ(*list->integer(1) != 0, !spec["where"].is_null());

    json columns = json::array();
    // SQLite appends the rowid or primary key columns to an index; key = 1 leaves them out.
    // Ordering by seqno matters because the sequence of columns is part of the format.
    auto info = db.prepare("SELECT name, \"desc\" FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno");
    info->bind_all(index);
    while (*info->step()) columns.push_back({*info->text(0), *info->integer(1) ? "DESC" : "ASC"});
    EXPECT_EQ(columns, spec["columns"]);

    const std::string sql = create_sql(db, index);
    const auto where = sql.find(" WHERE ");
    // The 7 skips " WHERE " with both spaces, so "... WHERE a IS NULL" gives "a IS NULL". An index
    // over all rows gives null.
    const json got_where = where == std::string::npos ? json(nullptr) : json(sql.substr(where + 7));
    EXPECT_EQ(got_where, spec["where"]);
  }
}

// A CHECK judges the new row by itself, so id 2 is refused whether or not the table already holds
// a row. The error text is compared because a missing column or a NOT NULL failure would also make
// the insert fail.
TEST_F(StoreTest, SingleRowTablesRefuseASecondRow) {
  Database db = open();
  for (const char* sql : {
           "INSERT INTO ai_settings (id, created_at, updated_at) VALUES (2, '', '')",
           "INSERT INTO app_theme_active (id, updated_at) VALUES (2, '')",
           "INSERT INTO app_sync_state (id, created_at, updated_at) VALUES (2, '', '')",
       }) {
    auto done = db.exec(sql);
    ASSERT_FALSE(done.ok()) << sql;
    EXPECT_NE(done.error().find("CHECK constraint failed"), std::string::npos) << done.error();
  }
}

TEST_F(StoreTest, LiveFolderNamesAreUniquePerScopeAndAccount) {
  Database db = open();
  // A null ?3 leaves the folder live. Merely adding deleted_at to a unique key would let f2 in,
  // since SQLite treats NULLs as distinct there.
  const char* insert =
      "INSERT INTO virtual_folders (id, name, scope, account_id, created_at, updated_at, deleted_at) "
      "VALUES (?1, ?2, 'account', 'acc-1', 'now', 'now', ?3)";
  ASSERT_TRUE(db.run(insert, "f1", "Bills", nullptr).ok());
  auto clash = db.run(insert, "f2", "Bills", nullptr);
  ASSERT_FALSE(clash.ok());
  EXPECT_NE(clash.error().find("UNIQUE constraint failed"), std::string::npos) << clash.error();
  EXPECT_TRUE(db.run(insert, "f3", "bills", nullptr).ok()) << "letter case differs";
  // With f2 refused, f1 is the last live "Bills" in acc-1, so marking it deleted frees the name
  // for f4. That live f4 is what makes f5 a test of the account.
  EXPECT_TRUE(db.run("UPDATE virtual_folders SET deleted_at = 'then' WHERE id = 'f1'").ok());
  EXPECT_TRUE(db.run(insert, "f4", "Bills", nullptr).ok()) << "the earlier one is deleted";
  EXPECT_TRUE(db.run("INSERT INTO virtual_folders (id, name, scope, account_id, created_at, updated_at) "
                     "VALUES ('f5', 'Bills', 'account', 'acc-2', 'now', 'now')")
                  .ok())
      << "another account";
}

TEST_F(StoreTest, HeaderOnlyMessageRowTakesEmptyBodies) {
  Database db = open();
  ASSERT_TRUE(db.run("INSERT INTO mail_messages (account_id, mailbox, uid, subject) VALUES (?1, ?2, ?3, ?4)",
                     "acc", "INBOX", 7, "Hi")
                  .ok());
  // In SQL, || with a NULL operand yields NULL, so a single NULL column would turn the whole
  // result into "<null>". The four empty columns contribute nothing before the first bar.
  EXPECT_EQ(one(db, "SELECT body_text || body_html || raw_source || fetched_at || '|' || size_bytes || "
                    "'|' || folder || '|' || security_level || '|' || delete_status FROM mail_messages"),
            "|0|INBOX|safe|none");
  EXPECT_EQ(one(db, "SELECT matched_rule_id FROM mail_messages"), "<null>");
}

}  // namespace
}  // namespace vantaro::db::testing
