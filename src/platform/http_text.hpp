// A reply body read as text: by the byte-order mark at its start when it
// has one, else by the charset its Content-Type names, else as UTF-8; the
// labels that mean windows-1252 (`helpers::is_windows_1252_label`) are read
// as windows-1252, and a charset the system does not know counts as UTF-8.
// Bytes that cannot be decoded become U+FFFD. Never fails.
#pragma once

#include <string>
#include <string_view>

namespace vantaro::platform {

std::string decode_body_text(std::string_view body, std::string_view content_type);

// The charset parameter of a Content-Type value, lower-cased and without
// quotes, or "" when it names none.
std::string content_type_charset(std::string_view content_type);

}  // namespace vantaro::platform
