// The read of the four columns an AI request needs: faults of the prepare
// and of the row kept apart (the callers word them differently), and the
// key column left unread.
#include <gtest/gtest.h>

#include "db/ai_settings.hpp"
#include "db/store_fixture.hpp"

namespace vantaro::db {
namespace {

class AiRequestSettingsTest : public testing::StoreTest {};

TEST_F(AiRequestSettingsTest, ReadsTheFourColumnsAndNotTheKey) {
  Database db = open();
  ASSERT_TRUE(db.run("UPDATE ai_settings SET provider = 'ollama', ollama_model = 'm', "
                     "ollama_url = 'u', enabled = 7, openai_key = X'00'"));
  AiSettingsFault fault = AiSettingsFault::Row;
  auto s = read_ai_request_settings(db, &fault);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(fault, AiSettingsFault::None);
  EXPECT_EQ(s->provider + "|" + s->ollama_model + "|" + s->ollama_url, "ollama|m|u");
  EXPECT_TRUE(s->enabled);
  EXPECT_EQ(s->openai_key, "");
  // The full read still refuses the key of another type.
  EXPECT_FALSE(read_ai_settings(db).ok());
}

TEST_F(AiRequestSettingsTest, PrepareAndRowFaultsApart) {
  {
    // A file without the table: the statement cannot be prepared.
    auto bare = Database::open_file(home_ + "/bare.db");
    ASSERT_TRUE(bare.ok());
    AiSettingsFault fault = AiSettingsFault::None;
    auto s = read_ai_request_settings(*bare, &fault);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(fault, AiSettingsFault::Prepare);
    EXPECT_EQ(s.error(), "no such table: ai_settings");
  }
  Database db = open();
  const std::pair<const char*, const char*> rows[] = {
      {"UPDATE ai_settings SET enabled = 'yes'",
       "Invalid column type Text at index: 3, name: enabled"},
      {"UPDATE ai_settings SET ollama_url = X'01'",
       "Invalid column type Blob at index: 2, name: ollama_url"},
      {"DELETE FROM ai_settings", "Query returned no rows"},
  };
  for (const auto& [sql, text] : rows) {
    ASSERT_TRUE(ensure_schema(db));
    ASSERT_TRUE(db.run("UPDATE ai_settings SET enabled = 1, ollama_url = 'u'"));
    ASSERT_TRUE(db.run(sql));
    AiSettingsFault fault = AiSettingsFault::None;
    auto s = read_ai_request_settings(db, &fault);
    ASSERT_FALSE(s.ok()) << sql;
    EXPECT_EQ(fault, AiSettingsFault::Row) << sql;
    EXPECT_EQ(s.error(), text) << sql;
  }
}

}  // namespace
}  // namespace vantaro::db
