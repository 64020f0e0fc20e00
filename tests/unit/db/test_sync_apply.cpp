// Remote-row appliers on real store files: json_flag's table, the member
// readers' defaults, and the integer reader taking only JSON integers
// that fit 64 bits.
#include <gtest/gtest.h>

#include "db/sync_apply.hpp"
#include "store_fixture.hpp"

namespace vantaro::db {
namespace {

// Text that does not parse is recorded as a failure but does not stop the test; the default
// ArgValue stands in so that nothing reads an empty result.
ArgValue json(const std::string& text) {
  auto v = parse_arg_value(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : ArgValue{};
}

TEST(JsonFlag, Table) {
  struct C {
    const char* member;  // nullptr: absent
    bool d;
    bool expected;
  };
  // Where the member decides, the default is set to the opposite of the expected flag, so a reader
  // that ignored the member would fail. Where the two agree, the member is one that falls back:
  // 1.0 is not written as an integer, and 18446744073709551615 exceeds a signed 64-bit integer.
  const std::vector<C> cases = {
      {nullptr, true, true},     {nullptr, false, false},   {"true", false, true},
      {"false", true, false},    {"0", true, false},        {"2", false, true},
      {"-1", false, true},       {"1.0", false, false},     {"1e0", true, true},
      {"18446744073709551615", false, false},               {"\"Yes \"", false, true},
      {"\" TRUE\\t\"", false, true}, {"\"1\"", false, true}, {"\"FALSE\"", true, false},
      {"\"no\"", true, false},   {"\"0\"", true, false},    {"\"y\"", true, true},
      {"\"y\"", false, false},   {"\"\"", true, true},      {"null", true, true},
      {"[]", false, false},      {"{}", true, true}};
  for (const auto& c : cases) {
    // A null pointer stands for an absent member; a JSON null is a parsed value and has its own
    // row.
    if (c.member == nullptr) {
      EXPECT_EQ(json_flag(nullptr, c.d), c.expected);
      continue;
    }
    const ArgValue v = json(c.member);
    EXPECT_EQ(json_flag(&v, c.d), c.expected) << c.member << " default " << c.d;
  }
}

class ApplyTest : public testing::StoreTest {};

TEST_F(ApplyTest, IntegersOnlyWhenWrittenAsIntegersThatFit) {
  Database db = open();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"465", "465"}, {"465.0", "587"}, {"\"465\"", "587"}, {"4.65e2", "587"},
      {"-5", "-5"},   {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "587"}, {"-9223372036854775809", "587"}, {"null", "587"}};
  for (const auto& [member, stored] : cases) {
    // The id is the same on each pass, so a later row is applied over the earlier one: after 465
    // is stored, 465.0 must bring the column to 587, not leave the old port.
    ASSERT_TRUE(apply_remote_account_row(db, json(R"({"id":"a","smtp_port":)" + member + "}")));
    EXPECT_EQ(one(db, "SELECT smtp_port FROM accounts WHERE id = 'a'"), stored) << member;
  }
}

TEST_F(ApplyTest, DefaultsAndMissingIds) {
  Database db = open();
  ASSERT_TRUE(apply_remote_sorting_rule_row(db, json(R"({"id":"r","keywords":{"a":1}})")));
  // In SQL one NULL operand makes the whole concatenation NULL, so the match also proves that each
  // column is filled. The object given for keywords becomes [], enabled is 1 and the five flags
  // after it are 0.
  EXPECT_EQ(one(db, "SELECT keywords || enabled || match_from || match_subject || match_body || "
                    "stop_on_match || is_system || sync_status FROM sorting_rules WHERE id = 'r'"),
            "[]100000synced");
  // Unlike json_flag, these two columns do not take "false" or 0 as false: both stay 1, followed
  // by port 587 and an empty password.
  ASSERT_TRUE(apply_remote_account_row(db, json(R"({"id":"n","use_tls":"false","smtp_use_tls":0})")));
  EXPECT_EQ(one(db, "SELECT use_tls || smtp_use_tls || smtp_port || enc_password || '|' FROM accounts "
                    "WHERE id = 'n'"),
            "11587|");
  for (const char* row : {R"({"vendor_name":"x"})", R"({"id":42})", "[]", "\"id\"", "null"}) {
    auto r = apply_remote_vendor_row(db, json(row));
    ASSERT_FALSE(r) << row;
    EXPECT_EQ(r.error(), "remote vendor missing id");
  }
  auto folder = apply_remote_virtual_folder_row(db, json(R"({"scope":"system"})"));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "remote virtual folder missing id");
  // With an id, a system folder is reported as applied although no row is stored.
  EXPECT_TRUE(apply_remote_virtual_folder_row(db, json(R"({"id":"s","scope":"system"})")));
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM virtual_folders WHERE id = 's'"), "0");
}

TEST_F(ApplyTest, AFailingStatementGivesTheKindsFailureText) {
  Database db = open();
  // The trigger makes the insert itself fail, since the row's id is valid.
  ASSERT_TRUE(db.exec("CREATE TRIGGER refuse BEFORE INSERT ON vendors BEGIN "
                      "SELECT RAISE(ABORT, 'refused by test'); END"));
  auto r = apply_remote_vendor_row(db, json(R"({"id":"v"})"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "apply_remote_vendor_row failed: refused by test");
}

}  // namespace
}  // namespace vantaro::db
