// Standard Base64 (RFC 4648 alphabet A-Z a-z 0-9 + /, "=" padding).
// The decoder is strict on purpose: it accepts exactly the texts the
// encoder writes, so a stored key or password text that was wrapped,
// trimmed, padded differently or retyped is refused instead of being read
// as something close to it. Error texts name the fault and its position,
// never the input itself (which may be a key).
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantaro::security {

// Padded standard Base64 of the bytes.
std::string base64_encode(std::string_view bytes);

// Decodes padded standard Base64. Refused: a length that is not a multiple
// of 4, any character outside the alphabet (white space included), "="
// anywhere but the one or two last places, missing padding, and non-zero
// bits left over in the last character before the padding.
Result<std::string> base64_decode_strict(std::string_view text);

}  // namespace vantaro::security
