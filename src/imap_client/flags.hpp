// Reading message states from an IMAP flag list.
#pragma once

#include <string>
#include <vector>

namespace vantaro::imap {

struct SeenFlagged {
  bool seen = false;
  bool flagged = false;
};

// Each flag is trimmed, stripped of every leading backslash and
// ASCII-lower-cased; "seen" and "flagged" then set their state, so the
// system flags \Seen and \Flagged count and so do keywords spelled the
// same. Every other flag is ignored.
SeenFlagged flags_seen_flagged(const std::vector<std::string>& flags);

}  // namespace vantaro::imap
