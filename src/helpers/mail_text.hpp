// Header, address and text routines of mail that several modules share.
// All are pure functions that never fail: where a value cannot be worked
// out they return the empty text or their input unchanged, as each says.
#pragma once

#include <string>
#include <string_view>

namespace vantaro::helpers {

// The value of header `name` in a raw header block (the message up to its
// first empty line): names compared after trimming and Unicode
// lower-casing, folded lines joined with one space, the last occurrence
// winning, the value then decoded by `decode_field_value`. The empty text
// when absent.
std::string header_value(std::string_view header_block, std::string_view name);

// A value of the field `name` decoded: its encoded words by
// `decode_encoded_words` (display names with specials quoted in the fields
// that hold addresses), any other value by `decode_header_value`.
std::string decode_field_value(std::string_view name, std::string_view value);

// The RFC 2047-decoded form of a header value (read as the field "X" of a
// one-field header block); `value` unchanged when that cannot be parsed.
std::string decode_header_value(std::string_view value);

// Replaces "&zwnj;", "&nbsp;", "&mdash;", "&amp;", "&lt;", "&gt;", "&quot;"
// and "&#39;" (in that order, each over the whole text), reduces runs of
// spaces to one and trims.
std::string decode_html_entities(std::string_view text);

// The sender's address in a From value, case kept: the first address of
// the parsed address list (group members included) that holds an at sign,
// else the word around the value's first at sign; the empty text when it
// holds none.
std::string extract_sender_email(std::string_view from);

// The Unicode-lower-cased domain of the sender's address; the empty text
// when there is none.
std::string extract_email_domain(std::string_view from);

// A vendor's URL or domain in normal form: trimmed, ASCII-lower-cased,
// "https://" and then "http://" prefixes removed, cut before the first
// "/", "?" or "#", "www." prefixes removed, trimmed.
std::string normalize_vendor_url(std::string_view text);

}  // namespace vantaro::helpers
