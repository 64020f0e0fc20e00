// Finding the ways of unsubscribing from a message: the links of its
// List-Unsubscribe header, the address inside a mail link, and a web link
// in the body that stands in or near unsubscribe wording. Pure routines
// that never fail; a link that cannot be found is absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantaro::helpers {

// The first word of the text (words are separated by white space) that,
// stripped of quotation marks, apostrophes, parentheses, commas, full stops
// and angle brackets at both ends, begins with "http://" or "https://"
// (exact case). The stripped word is returned.
std::optional<std::string> first_http_url(std::string_view text);

// The address part of a mail link: trimmed, without a leading "mailto:"
// and without anything from the first question mark on. No percent-decoding.
std::string mailto_address(std::string_view link);

// The first web link and the first mail link ("mailto:" kept) among the
// angle-bracketed entries of a List-Unsubscribe value.
struct ListUnsubscribeLinks {
  std::optional<std::string> web;
  std::optional<std::string> mail;
};
ListUnsubscribeLinks parse_list_unsubscribe(std::string_view value);

// A web link for unsubscribing found in the bodies, in three passes: an
// anchor ("<a" up to "</a>") that mentions an unsubscribe phrase and links
// to http(s); then a link written as a word within 300 bytes of a phrase in
// the HTML; then a link on a plain-text line that mentions a phrase, the
// text read normalised (`decode_html_entities`). The link is cut from the
// HTML as written, or from that text.
std::optional<std::string> find_unsubscribe_link(std::string_view html, std::string_view text);

}  // namespace vantaro::helpers
