// The sync reply reader: exact member types, each member once, the array
// forms, generic remote rows, and every fault with its place.
#include <gtest/gtest.h>

#include "app/commands/sync_wire.hpp"

namespace vantaro::commands {
namespace {

// Feeds hand-built reply texts to read_sync_reply() and checks either the parsed result or the
// exact fault text. The constants and reply() assemble a full body, which single cases then spoil
// in one place. fault() reduces a read to its error, with an empty string for success. The
// expected columns count through these strings, so changing the length of a constant shifts them:
// this one has 125 characters, kRemote 121.
const std::string kAccepted =
    R"({"account_ids":[],"contact_ids":["c","c"],"vendor_ids":[],"sorting_rule_ids":[],)"
    R"("saved_theme_ids":[],"virtual_folder_ids":[]})";
// The contacts list mixes a number, null, a string and an object, to show that rows are not
// checked for type while the reply is read.
const std::string kRemote =
    R"({"accounts":[],"contacts":[1,null,"x",{"id":"c"}],"vendors":[],"sorting_rules":[],)"
    R"("saved_themes":[],"virtual_folders":[]})";

// Each argument is pasted in as raw JSON, so a string cursor must bring its own quotes. With true
// and "c" as the first two, the accepted value starts at column 43.
std::string reply(const std::string& ok, const std::string& cursor, const std::string& accepted,
                  const std::string& remote) {
  return R"({"ok":)" + ok + R"(,"server_cursor":)" + cursor + R"(,"accepted":)" + accepted +
         R"(,"remote_changes":)" + remote + "}";
}

std::string fault(const std::string& body) {
  auto r = read_sync_reply(body);
  return r ? "" : r.error();
}

TEST(SyncReply, ReadsBothFormsAndKeepsRemoteRowsAsTheyAre) {
  auto r = read_sync_reply(reply("true", "\"c9\"", kAccepted, kRemote));
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->server_cursor, "c9");
  // The id sent twice comes back twice: the list is neither sorted into a set nor thinned.
  EXPECT_EQ(r->accepted[db::kSyncContacts], (std::vector<std::string>{"c", "c"}));
  ASSERT_EQ(r->remote[db::kSyncContacts].size(), 4u);
  EXPECT_EQ(r->remote[db::kSyncContacts][0]->kind, ArgValue::Kind::Unsigned);
  EXPECT_EQ(r->remote[db::kSyncContacts][3]->last_member("id")->text, "c");

  // In the array form position replaces the name: the second inner list is contacts and the sixth
  // is virtual folders, in both the accepted and the remote part.
  const std::string arrays = R"([false,"",[[],["a"],[],[],[],[]],[[],[],[],[],[],[{"id":"f"}]]])";
  auto a = read_sync_reply(arrays);
  ASSERT_TRUE(a) << a.error();
  EXPECT_FALSE(a->ok);
  EXPECT_EQ(a->accepted[db::kSyncContacts], (std::vector<std::string>{"a"}));
  EXPECT_EQ(a->remote[db::kSyncVirtualFolders].size(), 1u);

  // Members of other names are skipped whatever they hold.
  EXPECT_EQ(fault(R"({"extra":{"ok":1,"deep":[[[]]]},)" + reply("true", "\"\"", kAccepted, kRemote).substr(1)), "");
}

TEST(SyncReply, FaultsInReadingOrder) {
  // A type fault points at the last character of the wrong value: in {"ok":null} the null fills
  // columns 7 to 10, hence 10. A duplicate points at the closing quote of the repeated key, a
  // missing field or wrong length at the closing bracket. The first fault met wins, so
  // {"accounts":{}} reports the map and not the five absent lists.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"ok":false})", "missing field `server_cursor` at line 1 column 12"},
      {R"({"server_cursor":"c","ok":true})", "missing field `accepted` at line 1 column 31"},
      {R"({"ok":1})", "invalid type: integer, expected a boolean at line 1 column 7"},
      {R"({"ok":"true"})", "invalid type: string, expected a boolean at line 1 column 12"},
      {R"({"ok":null})", "invalid type: null, expected a boolean at line 1 column 10"},
      {R"({"ok":true,"server_cursor":7})", "invalid type: integer, expected a string at line 1 column 28"},
      {R"({"ok":true,"ok":true})", "duplicate field `ok` at line 1 column 15"},
      {reply("true", "\"c\"", "null", kRemote),
       "invalid type: null, expected struct SyncRoundtripAccepted at line 1 column 46"},
      {reply("true", "\"c\"", "[[],[],[],[],[]]", kRemote),
       "invalid length 5, expected struct SyncRoundtripAccepted with 6 elements at line 1 column 58"},
      {reply("true", "\"c\"", "[[],[1],[],[],[],[]]", kRemote),
       "invalid type: integer, expected a string at line 1 column 48"},
      {reply("true", "\"c\"", "[[],null,[],[],[],[]]", kRemote),
       "invalid type: null, expected a sequence at line 1 column 50"},
      {reply("true", "\"c\"", kAccepted, R"({"accounts":{}})"),
       "invalid type: map, expected a sequence at line 1 column 199"},
      {R"([true,"c",[[],[],[],[],[],[]]])",
       "invalid length 3, expected struct SyncRoundtripResponse with 4 elements at line 1 column 30"},
      {R"("ok")", "invalid type: string, expected struct SyncRoundtripResponse at line 1 column 4"},
      {reply("true", "\"c\"", kAccepted, kRemote) + "x",
       "trailing characters at line 1 column 308"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [body, text] : cases) EXPECT_EQ(fault(body), text) << body;
}

TEST(SyncReply, NestingOf127IsReadAnd128Refused) {
  auto with_depth = [](std::size_t levels) {
    // The remote row itself stands at level 4 (reply, remote_changes, list, row).
    const std::size_t inner = levels - 3;
    // For 127 levels this makes 124 nested arrays under the three enclosing levels. Levels below 3
    // would wrap the unsigned subtraction.
    const std::string row = std::string(inner, '[') + std::string(inner, ']');
    return reply("true", "\"c\"", kAccepted,
                 R"({"accounts":[],"contacts":[)" + row +
                     R"(],"vendors":[],"sorting_rules":[],"saved_themes":[],"virtual_folders":[]})");
  };
  EXPECT_EQ(fault(with_depth(127)), "");
  // Matches only up to the word column, since the number after it depends on the lengths of the
  // surrounding constants.
  EXPECT_NE(fault(with_depth(128)).find("nesting deeper than 127 levels at line 1 column"),
            std::string::npos);
}

}  // namespace
}  // namespace vantaro::commands
