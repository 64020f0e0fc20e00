// The registrable domain of a link, host, address or From value: the part a
// sender or a link owner controls, as the security scorer compares them. It
// is the last two labels of the host, or the last three under one of seven
// well-known second-level suffixes; no public-suffix data is used.
#pragma once

#include <string>
#include <string_view>

namespace vantaro::security {

// The registrable domain, lower case: schemes, "mailto:" and "www." are
// dropped from the front, the path, query and fragment, user information
// and a port from the host. A text with fewer than two labels comes back as
// its cleaned, lower-cased form; the empty text when nothing is left.
std::string registrable_domain(std::string_view text);

// The registrable domain of the first address in a From value whose domain
// starts with a host ending in a dot and two or more ASCII letters; empty
// when it holds none. The address is the one in angle brackets when there
// is one, otherwise the bare address: an "@domain" in a display name,
// quoted or not, or in a comment never counts.
std::string sender_domain_of(std::string_view from);

}  // namespace vantaro::security
