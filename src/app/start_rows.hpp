// What the page's first frame can draw before any of its start-up calls is
// answered: the stored accounts, listed as the account list lists them, and
// the first one's cached INBOX headers, as the cached-header load gives
// them. Read from the store alone, never from a server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantaro {

// The page's own first header limit (the store gives at most its cap).
inline constexpr std::uint32_t kStartHeaderLimit = 20000;

// The JSON text {"accountId", "mailbox", "accounts", "headers"} of the
// store at `path`, opened read-only with a short busy wait (nothing is ever
// written, and a missing store is not made). Nothing when the store cannot
// be read or holds no account: the page then starts as without these rows.
std::optional<std::string> start_rows_text(const std::string& path, std::uint32_t limit = kStartHeaderLimit);

}  // namespace vantaro
