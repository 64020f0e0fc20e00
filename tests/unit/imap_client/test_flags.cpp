// Which answered flags make a message seen or flagged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imap_client/flags.hpp"

namespace vantaro {
namespace {

TEST(Flags, SeenAndFlagged) {
  struct Case {
    std::vector<std::string> flags;
    bool seen;
    bool flagged;
  };
  // Case, outer blanks and leading backslashes do not count, even two of them, but the rest must
  // match whole: $Seen and \Seenx are not seen.
  const std::vector<Case> table = {
      {{"\\Seen", "\\Flagged"}, true, true},
      {{"Seen"}, true, false},
      {{" \\\\FLAGGED "}, false, true},
      {{"\\Answered", "$Seen", "\\Seenx", "NotFlagged"}, false, false},
      {{}, false, false},
  };
  for (const auto& c : table) {
    const auto got = imap::flags_seen_flagged(c.flags);
    // The guard is needed for the last row, where flags[0] would read from an empty vector.
    EXPECT_EQ(got.seen, c.seen) << (c.flags.empty() ? "" : c.flags[0]);
    EXPECT_EQ(got.flagged, c.flagged) << (c.flags.empty() ? "" : c.flags[0]);
  }
}

}  // namespace
}  // namespace vantaro
