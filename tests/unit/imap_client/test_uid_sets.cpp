// UID set texts and COPYUID codes: tables of good and malformed forms.
#include <gtest/gtest.h>

#include "imap_client/uid_sets.hpp"

namespace vantaro::imap {
namespace {

TEST(UidSets, SetTextIsCompactAndAscending) {
  struct Case {
    std::vector<std::uint32_t> uids;
    const char* text;
  };
  const Case cases[] = {
      {{}, ""},
      {{7}, "7"},
      {{7, 3, 4, 5, 3}, "3:5,7"},
      {{1, 2, 4, 5, 9, 10, 11}, "1:2,4:5,9:11"},
      {{4294967295u, 4294967294u}, "4294967294:4294967295"},
  };
  for (const Case& c : cases) EXPECT_EQ(uid_set_text(c.uids), c.text);
}

TEST(UidSets, ExpandReadsRangesInEitherOrder) {
  using V = std::vector<std::uint32_t>;
  EXPECT_EQ(expand_uid_set("5"), V({5}));
  EXPECT_EQ(expand_uid_set("3:5,9"), V({3, 4, 5, 9}));
  EXPECT_EQ(expand_uid_set("9,5:3"), V({9, 3, 4, 5}));
  for (const char* bad : {"", ",", "5,", "a", "0", "1:*", "*", "3::5", "4294967296", "1:2:3", " 5"}) {
    EXPECT_FALSE(expand_uid_set(bad)) << bad;
  }
  EXPECT_FALSE(expand_uid_set("1:4294967295"));  // past the limit
  EXPECT_FALSE(expand_uid_set("1:3,5:6", 4));
  EXPECT_TRUE(expand_uid_set("1:3,5", 4));
}

TEST(UidSets, CopyuidMapsTheNthSourceToTheNthTarget) {
  struct Case {
    const char* code;
    std::uint32_t source;
    std::optional<std::uint32_t> target;
  };
  const Case cases[] = {
      {"COPYUID 1700000000 5 41", 5, 41},
      {"copyuid 1 5 41", 5, 41},
      {"COPYUID 1 3:5,9 20:23", 4, 21},
      {"COPYUID 1 3:5,9 20:23", 9, 23},
      {"COPYUID 1 3:5 20:22", 6, std::nullopt},     // not named
      {"COPYUID 1 3:5 20:21", 4, std::nullopt},     // counts differ
      {"COPYUID 1 5", 5, std::nullopt},             // too short
      {"COPYUID 1 5 41 extra", 5, std::nullopt},
      {"COPYUID x 5 41", 5, std::nullopt},          // no UIDVALIDITY
      {"APPENDUID 1 41", 41, std::nullopt},
      {"", 5, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(copyuid_target(c.code, c.source), c.target) << c.code;
}

TEST(UidSets, CopiedUidFromTheCompletionOrAnUntaggedOk) {
  Completion copy;
  copy.status = "OK";
  copy.code = "COPYUID 9 5 41";
  EXPECT_EQ(copied_uid(copy, 5), 41u);

  // A move reports it untagged, before its EXPUNGE lines.
  Completion move;
  move.status = "OK";
  Response expunge;
  expunge.number = 1;
  expunge.name = "EXPUNGE";
  Response other;
  other.status = "OK";
  other.code = "COPYUID 9 6 50";
  Response ours = other;
  ours.code = "COPYUID 9 5 42";
  Response tagged_like = ours;
  tagged_like.kind = Response::Kind::Tagged;
  tagged_like.code = "COPYUID 9 5 99";
  move.untagged = {tagged_like, other, ours, expunge};
  EXPECT_EQ(copied_uid(move, 5), 42u);
  EXPECT_EQ(copied_uid(move, 7), std::nullopt);
  EXPECT_EQ(copied_uid(Completion{}, 5), std::nullopt);
}

}  // namespace
}  // namespace vantaro::imap
