// A fresh data directory for one test: XDG_DATA_HOME points at a new
// temporary directory while the fixture lives, so `open_database` works on
// a real SQLite file of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "db/database.hpp"

namespace vantaro::db::testing {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vantaro-store-test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
    ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  std::string dir() const { return home_ + "/ostrane-vantaro"; }
  std::string db_file() const { return dir() + "/vantaro.db"; }

  Database open() {
    auto db = open_database();
    EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error());
    if (!db) return Database();
    return std::move(*db);
  }

  // The first column of the first row as text ("<null>" for NULL,
  // "<none>" when there is no row).
  static std::string one(Database& db, const std::string& sql) {
    auto st = db.prepare(sql);
    if (!st) return "<error: " + st.error() + ">";
    auto row = st->step();
    if (!row) return "<error: " + row.error() + ">";
    if (!*row) return "<none>";
    if (st->is_null(0)) return "<null>";
    return st->text_or_empty(0);
  }

  std::string home_;
  std::optional<std::string> saved_;
};

// A store opened for the test, with a helper that writes bare rows of the
// message cache for account "acc".
class CacheTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    db_ = open();
  }

  // A bare cached row (acc, `mailbox`, `uid`) with the given extra columns
  // ("col = value, ...").
  void seed(std::uint32_t uid, const std::string& assignments = "", const std::string& mailbox = "INBOX") {
    ASSERT_TRUE(db_.run("INSERT INTO mail_messages (account_id, mailbox, uid) VALUES ('acc', ?1, ?2)", mailbox, uid)
                    .ok());
    if (!assignments.empty()) {
      ASSERT_TRUE(db_.run("UPDATE mail_messages SET " + assignments +
                              " WHERE account_id = 'acc' AND mailbox = ?1 AND uid = ?2",
                          mailbox, uid)
                      .ok());
    }
  }

  Database db_;
};

}  // namespace vantaro::db::testing
