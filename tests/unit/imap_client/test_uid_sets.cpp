// UID set texts and COPYUID codes: tables of good and malformed forms.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

TEST(UidSets, CopiedUidsOfASetReadOnceFromItsParts) {
  auto ok = [](const char* code) {
    Response r;
    r.status = "OK";
    r.code = code;
    return r;
  };
  using Map = std::unordered_map<std::uint32_t, std::uint32_t>;
  struct Case {
    const char* name;
    std::string tagged;
    std::vector<Response> untagged;
    std::optional<Map> expected;
  };
  const Case cases[] = {
      {"the completion's code", "COPYUID 9 5:6 41:42", {ok("COPYUID 9 7 50")}, Map{{5, 41}, {6, 42}}},
      {"a moved set in two parts", "", {ok("COPYUID 9 5:6 41:42"), ok("COPYUID 9 9 43")},
       Map{{5, 41}, {6, 42}, {9, 43}}},
      {"parts of two UIDVALIDITYs", "", {ok("COPYUID 9 5 41"), ok("COPYUID 8 6 42")}, std::nullopt},
      {"sets of different lengths", "COPYUID 9 5:7 41:42", {}, std::nullopt},
      {"no code", "", {ok("UIDNEXT 7")}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Completion done;
    done.status = "OK";
    done.code = c.tagged;
    done.untagged = c.untagged;
    auto copied = copied_uids(done);
    ASSERT_EQ(copied.has_value(), c.expected.has_value());
    if (copied) {
      EXPECT_EQ(copied->uid_validity, 9u);
      EXPECT_EQ(copied->target_of, *c.expected);
    }
  }
}

TEST(UidSets, RangesMatchWhatTheSetNames) {
  struct Case {
    const char* set;
    std::vector<std::uint32_t> in, out;
  };
  const Case cases[] = {
      {"4", {4}, {0, 3, 5, 999999, 4000000000u, 4294967295u}},
      {"3:5,9", {3, 4, 5, 9}, {0, 2, 6, 8, 10}},
      {"9:7", {7, 8, 9}, {6, 10}},
      {"4294967295", {4294967295u}, {4294967294u, 1}},
      {"6:*", {6, 7, 4294967295u}, {0, 5}},
      {"*:6", {6, 4294967295u}, {5}},
      {"*", {1, 4294967295u}, {0}},
      {"9,3:5,4:7", {3, 6, 7, 9}, {2, 8, 10}},  // out of order, overlapping
      {"7:*,2", {2, 7, 100}, {1, 3, 6}},
  };
  for (const Case& c : cases) {
    auto set = UidRanges::parse(c.set);
    ASSERT_TRUE(set) << c.set;
    for (std::uint32_t uid : c.in) EXPECT_TRUE(set->contains(uid)) << c.set << " " << uid;
    for (std::uint32_t uid : c.out) EXPECT_FALSE(set->contains(uid)) << c.set << " " << uid;
  }
  for (const char* bad : {"", ",", "5,", "a", "0", "0:4", "3::5", "4294967296", "1:2:3", " 5", "**"}) {
    EXPECT_FALSE(UidRanges::parse(bad)) << bad;
  }
}

// One answer as a server sends it: a UID (or none), flags, one section.
FetchItem answer(std::optional<std::uint32_t> uid, std::vector<std::string> flags, const char* section = nullptr) {
  FetchItem item;
  item.uid = uid;
  if (!flags.empty()) item.flags = std::move(flags);
  if (section != nullptr) item.sections.emplace_back("BODY[]", section);
  return item;
}

TEST(UidSets, AnswersCountOnlyForTheUidsAskedFor) {
  // A fetch of UIDs 1 and 4 with the answers a hostile or busy server adds:
  // other messages' flags and bodies, UIDs far above the mailbox, UID 0,
  // no UID, and a body for UID 2 sent before UID 1's own.
  std::vector<FetchItem> answers;
  answers.push_back(answer(2, {"\\Seen"}, "body of 2"));
  answers.push_back(answer(1, {"\\Seen"}));  // a flag change, before the body
  answers.push_back(answer(999999, {}, "added"));
  answers.push_back(answer(4000000000u, {}, "added"));
  answers.push_back(answer(4294967295u, {}, "added"));
  answers.push_back(answer(0, {}, "zero"));
  answers.push_back(answer(std::nullopt, {}, "no uid"));
  answers.push_back(answer(4, {"\\Flagged"}, "body of 4"));
  answers.push_back(answer(1, {"\\Seen", "\\Flagged"}, "body of 1"));
  answers.push_back(answer(3, {"\\Deleted"}));

  auto got = answers_for(*UidRanges::parse("1,4"), std::move(answers));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].uid, 1u);
  ASSERT_NE(got[0].section("BODY[]"), nullptr);
  EXPECT_EQ(*got[0].section("BODY[]"), "body of 1");
  EXPECT_EQ(got[0].flags, (std::vector<std::string>{"\\Seen", "\\Flagged"}));  // the later FLAGS
  EXPECT_EQ(got[1].uid, 4u);
  EXPECT_EQ(*got[1].section("BODY[]"), "body of 4");

  // Nothing asked for was answered: nothing is left.
  std::vector<FetchItem> others;
  others.push_back(answer(2, {}, "body of 2"));
  EXPECT_TRUE(answers_for(*UidRanges::parse("1"), std::move(others)).empty());
}

// A flood of codes that each name a hundred thousand UIDs: the index
// holds their ranges, so one look-up costs the codes' length (before, each
// look-up expanded every code's sets: 18 s of CPU for a one-message move).
// The first code that names a UID counts; later ones only fill gaps.
TEST(UidSets, CopyuidCodesAreIndexedAsRangesOnce) {
  Completion move;
  move.status = "OK";
  Response code;
  code.status = "OK";
  code.code = "COPYUID 9 2,10:5 100,200:205";
  move.untagged.push_back(code);
  code.code = "COPYUID 9 1:99999 1:99999";
  move.untagged.insert(move.untagged.end(), 99000, code);
  const CopyUids index = CopyUids::of(move);
  EXPECT_EQ(index.target(2), 100u);
  EXPECT_EQ(index.target(5), 200u);
  EXPECT_EQ(index.target(10), 205u);
  EXPECT_EQ(index.target(3), 3u);  // a gap of the first code, filled by the next
  EXPECT_EQ(index.target(99999), 99999u);
  EXPECT_EQ(index.target(100000), std::nullopt);
  EXPECT_EQ(copied_uid(move, 7), 202u);
  // The tagged completion's code counts before the untagged ones.
  move.code = "COPYUID 9 7 700";
  EXPECT_EQ(copied_uid(move, 7), 700u);
}

}  // namespace
}  // namespace vantaro::imap
