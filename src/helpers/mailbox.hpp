// The strict mailbox parser of the compose fields. GMime's address parser
// is lenient (it reads "bad@@" as an address), so the addresses a message
// is sent to are checked here first.
//
// Accepted, after RFC 5322 with UTF-8 allowed wherever it allows text
// (RFC 6532):
//   - a bare address, local-part "@" domain;
//   - an address in angle brackets, optionally after a display name that
//     is either one quoted string or a run of words (atoms, where a word
//     after the first may also be a full stop, as in "Dr. Ana Ruiz");
//   - blanks and tabs around the tokens ("Ana <a@b.test>", " a@b.test ").
// The local part is a dot-atom or a quoted string; the domain a dot-atom
// (one label is enough) or an address literal in brackets ("[192.0.2.1]").
// Refused: anything else, in particular comments in parentheses, groups
// ("Team: a@b.test;"), several addresses, an address without "@" or
// without a domain, a display name mixing quoted and unquoted words,
// line breaks, control characters and bytes that are not UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vantaro::helpers {

struct Mailbox {
  std::string display_name;  // decoded (quotes and escapes removed); may be empty
  std::string address;       // local-part "@" domain as written, blanks removed
};

// Parses `text` as exactly one mailbox. Failure text:
// "Invalid {kind} address: {text}".
Result<Mailbox> parse_mailbox(std::string_view text, std::string_view kind);

// Splits `text` at the commas that stand outside quoted strings, comments
// and angle brackets, trims each piece, skips the empty ones and parses the
// others in order; the first that fails gives
// "Invalid {kind} address: {trimmed piece}". Commas and white space alone
// give an empty list.
Result<std::vector<Mailbox>> parse_mailbox_list(std::string_view text, std::string_view kind);

// `text` as an RFC 5322 quoted string: in double quotes, every double quote
// and backslash escaped by a backslash.
std::string quoted_string(std::string_view text);

}  // namespace vantaro::helpers
