// The program's one module over GMime: its start-up, and the header-block
// and address-list parsing the helpers need. Other modules reach GMime
// through here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro::helpers {

// Starts GMime. Every entry point (the program, the test programs, the
// driver, the fuzz targets) calls it once before starting any thread; a
// later call does nothing.
void init();

// Parses `block` as a block of header fields and returns the decoded value
// (unfolded, RFC 2047 encoded words decoded) of the first field called
// `name`, ASCII case ignored. Nothing when the block does not parse or has
// no such field.
std::optional<std::string> decoded_header_field(std::string_view block, const char* name);

// Parses `text` as an RFC 5322 address list and returns its addresses in
// order, a group's members in place of the group. Nothing when it does not
// parse.
std::optional<std::vector<std::string>> parse_address_list(std::string_view text);

}  // namespace vantaro::helpers
