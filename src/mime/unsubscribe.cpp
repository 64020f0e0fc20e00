#include "mime/unsubscribe.hpp"

#include <array>

#include "mime/mail_text.hpp"
#include "helpers/text.hpp"

namespace vantaro::helpers {

namespace {

// Matched against lower-cased text, in this order.
constexpr std::array<std::string_view, 6> kPhrases = {
    "unsubscribe",       "preferences",        "subscription preferences",
    "email preferences", "manage preferences", "opt out"};

// Bytes of HTML taken on each side of a phrase's start.
constexpr std::size_t kWindow = 300;

constexpr std::string_view kWordStrip = "\"'(),.<>";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool is_web_link(std::string_view text) {
  return starts_with(text, "http://") || starts_with(text, "https://");
}

bool mentions_phrase(std::string_view lowered) {
  for (std::string_view phrase : kPhrases) {
    if (lowered.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

// The length of the white-space character at `pos`, 0 when there is none.
std::size_t white_space_at(std::string_view text, std::size_t pos) {
  char32_t cp = 0;
  const std::size_t len = decode_utf8_at(text, pos, &cp);
  return len != 0 && is_white_space(cp) ? len : 0;
}

// Moves a window end that falls inside a multi-byte character back to that
// character's start (a character is at most four bytes long).
std::size_t back_to_boundary(std::string_view text, std::size_t pos) {
  for (int step = 0; step < 3 && pos > 0 && pos < text.size() &&
                     is_utf8_continuation(static_cast<unsigned char>(text[pos]));
       ++step)
    --pos;
  return pos;
}

// The href value of an anchor block when it is a web link.
std::optional<std::string> anchor_link(std::string_view block, std::string_view lowered_block) {
  const std::size_t href = lowered_block.find("href=");
  if (href == std::string_view::npos) return std::nullopt;
  std::size_t pos = href + 5;
  while (std::size_t len = white_space_at(block, pos)) pos += len;
  std::string_view value;
  if (pos < block.size() && (block[pos] == '"' || block[pos] == '\'')) {
    const std::size_t close = block.find(block[pos], pos + 1);
    if (close == std::string_view::npos) return std::nullopt;
    value = block.substr(pos + 1, close - pos - 1);
  } else {
    std::size_t end = pos;
    while (end < block.size() && block[end] != '>' && white_space_at(block, end) == 0) ++end;
    value = block.substr(pos, end - pos);
  }
  if (!is_web_link(unicode_lower(value))) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> first_http_url(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (std::size_t len = white_space_at(text, pos)) {
      pos += len;
      continue;
    }
    std::size_t end = pos;
    while (end < text.size() && white_space_at(text, end) == 0) ++end;
    std::string_view word = text.substr(pos, end - pos);
    const std::size_t first = word.find_first_not_of(kWordStrip);
    if (first != std::string_view::npos) {
      word = word.substr(first, word.find_last_not_of(kWordStrip) - first + 1);
      if (is_web_link(word)) return std::string(word);
    }
    pos = end;
  }
  return std::nullopt;
}

std::string mailto_address(std::string_view link) {
  std::string_view address = trim_view(link);
  if (starts_with(address, "mailto:")) address.remove_prefix(7);
  address = address.substr(0, address.find('?'));
  return trim(address);
}

ListUnsubscribeLinks parse_list_unsubscribe(std::string_view value) {
  ListUnsubscribeLinks links;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = value.find('<', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = value.find('>', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view entry = trim_view(value.substr(open + 1, close - open - 1));
    if (is_web_link(entry)) {
      if (!links.web) links.web = std::string(entry);
    } else if (starts_with(entry, "mailto:")) {
      if (!links.mail) links.mail = std::string(entry);
    }
    pos = close + 1;
  }
  return links;
}

std::optional<std::string> find_unsubscribe_link(std::string_view html, std::string_view text) {
  // Only A-Z are lowered, so every position in the copy is the same byte
  // position in the HTML.
  const std::string lowered = ascii_lower(html);
  const std::string_view copy = lowered;

  // Pass 1: anchors, "<a" up to the next "</a>".
  for (std::size_t pos = 0;;) {
    const std::size_t open = copy.find("<a", pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = copy.find("</a>", open);
    if (close == std::string_view::npos) break;
    const std::size_t end = close + 4;
    const std::string_view lowered_block = copy.substr(open, end - open);
    if (mentions_phrase(lowered_block)) {
      if (auto link = anchor_link(html.substr(open, end - open), lowered_block)) return link;
    }
    pos = end;
  }

  // Pass 2: a link written as a word near a phrase. A window can only hold
  // one when the HTML has a web-link prefix at all.
  if (html.find("http://") != std::string_view::npos ||
      html.find("https://") != std::string_view::npos) {
    for (std::string_view phrase : kPhrases) {
      for (std::size_t at = copy.find(phrase); at != std::string_view::npos;
           at = copy.find(phrase, at + phrase.size())) {
        const std::size_t begin = back_to_boundary(html, at > kWindow ? at - kWindow : 0);
        const std::size_t end = back_to_boundary(html, std::min(html.size(), at + kWindow));
        if (auto link = first_http_url(html.substr(begin, end - begin))) return link;
      }
    }
  }

  // Pass 3: plain-text lines that mention a phrase, in the text as every
  // reader of the message's words takes it (normalised).
  const std::string normalised = decode_html_entities(text);
  text = normalised;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (mentions_phrase(unicode_lower(line))) {
      if (auto link = first_http_url(line)) return link;
    }
    pos = end + 1;
  }
  return std::nullopt;
}

}  // namespace vantaro::helpers
