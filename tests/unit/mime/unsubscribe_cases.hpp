// Bodies for the unsubscribe-link finder and what it must find. The unit
// tests check every case; the security fuzz target starts from the same
// inputs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantaro::helpers::test {

// One message in both its forms, either of which may be empty, and the link that must come out.
// The link is compared character by character, so entities and letter case in an anchor's address
// must survive: a=1&amp;b=2 stays as it is written in the HTML.
struct UnsubscribeCase {
  const char* name;
  std::string html;
  // Can still supply the link when the HTML is filled but holds none, as in
  // text_line_upper_case_phrase. Phrase and link must share a line here: a URL on the line after
  // the phrase is not taken.
  std::string text;
  // Empty when neither form gives a link.
  std::optional<std::string> expected;
};

// `n` copies of `piece`.
inline std::string repeat(const std::string& piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Builds a new table on each call, so a caller may change its copy without touching another's.
inline std::vector<UnsubscribeCase> unsubscribe_cases() {
  // Shared by the rows with multi-byte text and their ASCII twins, so both must give the very same
  // link.
  const std::string web = "https://news.example.com/u?id=7";
  // Padding sets the distances. With 300 letters between phrase and link the link is out of reach,
  // and 400 spaces keep two paragraphs from lending each other a link. In phrases_in_list_order
  // "opt out" stands first in the body, yet the link beside "preferences" wins, so the order in
  // which phrases are tried decides, not their place. In the two window_start rows 100 pieces of
  // four bytes make 400 bytes, then come a space, the 31-byte link and another space, so the
  // phrase starts at byte 433 in both, and a window counted back in bytes may begin inside an
  // emoji.
  return {
      {"nothing", "", "", std::nullopt},
      {"anchor_with_phrase", "<p>Hi</p><a href=\"" + web + "\">Unsubscribe</a>", "", web},
      {"mail_link_anchor_skipped_for_a_later_one",
       "<a href=\"mailto:list@example.com\">Manage Preferences</a> "
       "<a href='" + web + "'>unsubscribe</a>",
       "", web},
      {"phrase_only_in_the_url", "<a href=\"https://example.com/unsubscribe?u=1\">Click here</a>", "",
       "https://example.com/unsubscribe?u=1"},
      {"upper_case_anchor_kept_as_written",
       "<A HREF=\"HTTPS://EXAMPLE.COM/UNSUBSCRIBE\">UNSUBSCRIBE</A>", "",
       "HTTPS://EXAMPLE.COM/UNSUBSCRIBE"},
      {"mixed_case_and_entities_not_decoded",
       "<A Href=\"https://example.com/u?a=1&amp;b=2\">UnSubscribe</a>", "",
       "https://example.com/u?a=1&amp;b=2"},
      {"unquoted_href", "<a class=x href=https://example.com/u class=y>opt out</a>", "",
       "https://example.com/u"},
      {"unquoted_href_at_the_tag_end", "<a href=https://example.com/u>opt out</a>", "",
       "https://example.com/u"},
      {"white_space_after_href", "<a href= \t'https://example.com/u'>Email Preferences</a>", "",
       "https://example.com/u"},
      {"unterminated_quote_skipped", "<a href=\"https://example.com/u>Unsubscribe</a>", "",
       std::nullopt},
      {"unclosed_anchor_falls_to_the_text", "<a href=\"https://example.com/u\">unsubscribe", "",
       std::nullopt},
      {"any_tag_starting_with_a_opens_a_block",
       "<abbr title=\"unsubscribe\">x</abbr> <a href=\"https://example.com/u\">y</a>", "",
       "https://example.com/u"},
      {"anchor_without_phrase_then_word_link",
       "<a href=\"https://example.com/home\">Home</a><p>To unsubscribe go to "
       "https://example.com/bye now</p>",
       "", "https://example.com/bye"},
      {"word_link_before_the_phrase",
       "<p>See (https://example.com/bye) if you want to opt out</p>", "", "https://example.com/bye"},
      {"word_link_too_far_from_the_phrase",
       "<p>unsubscribe " + repeat("x", 300) + " https://example.com/bye</p>", "", std::nullopt},
      {"second_occurrence_of_a_phrase",
       "<p>unsubscribe</p>" + repeat(" ", 400) + "<p>unsubscribe: https://example.com/bye </p>", "",
       "https://example.com/bye"},
      {"phrases_in_list_order",
       "<p>opt out https://example.com/a </p>" + repeat(" ", 400) +
           "<p>preferences https://example.com/b </p>",
       "", "https://example.com/b"},
      {"text_line", "", "Thanks\r\nUnsubscribe: https://example.com/t\r\nBye\r\n",
       "https://example.com/t"},
      {"text_line_upper_case_phrase", "<p>no links here</p>", "To OPT OUT visit <https://example.com/t>.",
       "https://example.com/t"},
      {"text_line_without_a_link", "", "unsubscribe\nhttps://example.com/t\n", std::nullopt},
      {"text_link_with_upper_case_scheme", "", "unsubscribe HTTPS://example.com/t", std::nullopt},
      // Multi-byte characters around the phrase and the anchor give the
      // link their ASCII twins give.
      {"anchor_after_multi_byte_text",
       "<p>Caf\xC3\xA9 \xF0\x9F\x98\x80 Gr\xC3\xBC\xC3\x9F" "e</p><a href=\"" + web +
           "\">Se d\xC3\xA9sabonner / unsubscribe</a>",
       "", web},
      {"anchor_after_ascii_text",
       "<p>Cafe xxxx Gruesse</p><a href=\"" + web + "\">Se desabonner / unsubscribe</a>", "", web},
      {"window_start_inside_an_emoji",
       repeat("\xF0\x9F\x98\x80", 100) + " " + web + " unsubscribe", "", web},
      {"window_start_inside_the_ascii_twin", repeat("abcd", 100) + " " + web + " unsubscribe", "",
       web},
  };
}

}  // namespace vantaro::helpers::test
