// Header, address and text routines of mail that several modules share.
// All are pure functions that never fail: where a value cannot be worked
// out they return the empty text or their input unchanged, as each says.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro::helpers {

// A message source split at its first empty line, whichever line end it
// uses (CR LF or a bare LF, as MIME parsers read it): the header block
// before it, without the last header line's line end (the whole source when
// there is no empty line), and the body rest after it (empty when there is
// none). Plain slices. Every reader of a message's header fields reads them
// from this block, so a body line is never taken for a header.
struct HeaderSplit {
  std::string_view header_block;
  std::string_view body_rest;
};
HeaderSplit split_header_block(std::string_view source);

// The fields of a raw header block (the message up to its first empty
// line), read one way for every reader: lines end at a line feed (carriage
// returns before it dropped); a line that begins with a blank or a tab
// continues the field before it and is never a field of its own, its text
// trimmed and joined on with one blank (none while the value is still
// empty); any other line with a colon starts a field named by the text
// before that colon, trimmed; a line without a colon ends the field before
// it. The result holds, for each of `names` (compared after Unicode
// lower-casing), the raw value of its last field, trimmed and unfolded but
// not decoded; the empty text when absent. The names of `joined` (address
// lists such as To and Cc) take every field of theirs instead, in order,
// the non-empty values joined by ", ".
std::vector<std::string> header_field_values(std::string_view header_block,
                                             std::initializer_list<std::string_view> names,
                                             std::initializer_list<std::string_view> joined = {});

// The value of header `name` in a raw header block as `header_field_values`
// reads it, decoded by `decode_field_value`. The empty text when absent.
std::string header_value(std::string_view header_block, std::string_view name);

// A raw value of the field `name` decoded: bytes that are not valid UTF-8
// read in `legacy_charset` (`legacy_header_text`), its encoded words by
// `decode_encoded_words` (display names with specials quoted in the fields
// that hold addresses), trimmed, and every control character but the tab
// (C0 and DEL) shown as a blank.
std::string decode_field_value(std::string_view name, std::string_view value, std::string_view legacy_charset = {});

// A raw field value made text as `decode_field_value` makes it, without
// decoding its encoded words (a Date is shown as it was sent).
std::string field_text(std::string_view value, std::string_view legacy_charset = {});

// The RFC 2047-decoded form of one header value, as `decode_field_value`
// reads a field without addresses.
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
