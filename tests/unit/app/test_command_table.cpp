// The product table: exactly the 65 names with their modes and
// conventions; near-miss names are not found; stubs answer by convention.
#include <gtest/gtest.h>

#include <set>

#include "app/command_table.hpp"
#include "app/dispatcher.hpp"

namespace vantaro {
namespace {

// Compares the table built by command_table() with name lists written out by hand, then probes
// find_command() over that same table. The first test settles size, uniqueness, modes and
// conventions. The second takes each entry's name, alters it slightly and expects no match. A new
// command must therefore change the counts here, and the name sets too unless it is synchronous
// and answers with OkRecord.
TEST(CommandTable, HoldsExactlyTheCommandsWithTheirModes) {
  const auto& table = command_table();
  std::set<std::string> names;
  int async = 0;
  for (const auto& spec : table) {
    names.insert(spec.name);
    if (spec.mode == Mode::Async) ++async;
  }
  EXPECT_EQ(table.size(), 65u);
  EXPECT_EQ(names.size(), 65u);
  EXPECT_EQ(async, 13);
  const std::set<std::string> expected_async = {
      "imapFetchHeaders", "imapPrefetchRawSources", "imapDeleteMessage",
      "reclassifyInboxCachedMessages", "reclassifyStaleCachedMessages",
      "reclassifyAllCachedMessages", "spamAndUnsubscribe", "emailFetchRemoteImage",
      "aiTestConnection", "aiImproveText", "aiSearchEmails", "syncRoundtrip", "smtpSizeLimit"};
  for (const auto& spec : table) {
    // Checks both directions: an asynchronous entry outside the set fails, and so does a
    // synchronous one inside it.
    EXPECT_EQ(spec.mode == Mode::Async, expected_async.count(spec.name) == 1) << spec.name;
  }
  const std::set<std::string> convention_b = {
      "themeGetState", "themeSetActive", "themeSavedUpsert", "themeSavedDelete",
      "languageGet", "languageSet", "virtualFolderList", "imapDownloadAttachment",
      "syncGetState", "syncCollectPendingChanges", "syncRoundtrip"};
  for (const auto& spec : table) {
    const std::string n = spec.name;
    const Convention want = convention_b.count(n) ? Convention::ValueOrReject
                            : (n == "imapIdleStart" || n == "imapIdleStop") ? Convention::AlwaysNull
                                                                             : Convention::OkRecord;
    EXPECT_EQ(spec.convention, want) << n;
  }
}

TEST(CommandTable, LookupIsExactAndCaseSensitive) {
  const auto& table = command_table();
  for (const auto& spec : table) {
    const std::string name = spec.name;
    // Compares addresses, so the lookup has to return the entry inside this table, not a copy, and
    // the loop must bind by reference.
    EXPECT_EQ(find_command(table, name), &spec);
    for (std::size_t i = 0; i < name.size(); ++i) {
      std::string changed = name;
      char c = changed[i];
      // Flips one letter at a time, 32 being the distance between ASCII cases: "languageGet" gives
      // "LanguageGet" first. Other characters are skipped, as the unchanged name would be found.
      if (c >= 'a' && c <= 'z') changed[i] = static_cast<char>(c - 32);
      else if (c >= 'A' && c <= 'Z') changed[i] = static_cast<char>(c + 32);
      else continue;
      EXPECT_EQ(find_command(table, changed), nullptr) << changed;
    }
    EXPECT_EQ(find_command(table, name + " "), nullptr);
    EXPECT_EQ(find_command(table, " " + name), nullptr);
  }
  EXPECT_EQ(find_command(table, ""), nullptr);
}

}  // namespace
}  // namespace vantaro
