/*
 * Reduces a flag list to two booleans, comparing names trimmed, without leading backslashes and in
 * lower case, so "\Seen" and "SEEN" both count; other flags are ignored.
 */
#include "imap_client/flags.hpp"

#include <string_view>

#include "helpers/text.hpp"

namespace vantaro::imap {

SeenFlagged flags_seen_flagged(const std::vector<std::string>& flags) {
  SeenFlagged out;
  for (const std::string& flag : flags) {
    std::string_view name = helpers::trim_view(flag);
    while (!name.empty() && name.front() == '\\') name.remove_prefix(1);
    const std::string key = helpers::ascii_lower(name);
    if (key == "seen") out.seen = true;
    else if (key == "flagged") out.flagged = true;
  }
  return out;
}

}  // namespace vantaro::imap
