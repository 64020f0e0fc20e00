#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mail/message_decoding.hpp"
#include "helpers/regex.hpp"
#include "helpers/text.hpp"
#include "security/base64.hpp"

namespace vantaro::mail {

namespace {

// True when the text holds "cid:" in any letter case: no pattern can match
// without it.
bool mentions_cid(std::string_view html) {
  for (std::size_t at = html.find(':'); at != std::string_view::npos; at = html.find(':', at + 1)) {
    if (at >= 3 && helpers::ascii_lower_char(html[at - 3]) == 'c' && helpers::ascii_lower_char(html[at - 2]) == 'i' &&
        helpers::ascii_lower_char(html[at - 1]) == 'd') {
      return true;
    }
  }
  return false;
}

// `id` with every ASCII character other than a letter or digit escaped, so
// the pattern matches it literally (a backslash before such a character
// always stands for the character itself).
std::string escape_literal(std::string_view id) {
  std::string out;
  out.reserve(id.size() * 2);
  for (char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (byte < 0x80 && !alnum) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Every non-overlapping match, left to right, replaced by `with`.
std::string replace_matches(const helpers::Regex& pattern, std::string text, std::string_view with) {
  std::string out;
  std::size_t pos = 0;
  bool replaced = false;
  while (auto match = pattern.find(text, pos)) {
    if (match->end() == match->begin()) break;  // not possible for "cid:…"
    out.append(text, pos, match->begin() - pos);
    out.append(with);
    pos = match->end();
    replaced = true;
  }
  if (!replaced) return text;
  out.append(text, pos, std::string::npos);
  return out;
}

// The media type a data URL can carry for an image part typed `type`
// (which starts with "image/" in some letter case): the type up to the end
// of the subtype's leading run of the characters a media type name may hold.
// The type is as the message wrote it; GMime keeps a header cut by a stray
// carriage return, or quotes and bytes of any value, which would otherwise
// land raw inside the HTML attribute the reference stood in. Nothing when
// the subtype has no such character.
std::optional<std::string> data_url_type(std::string_view type) {
  constexpr std::size_t kSubtypeFrom = 6;  // after "image/"
  std::size_t end = kSubtypeFrom;
  while (end < type.size()) {
    const char c = type[end];
    const bool name_char = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
    if (!name_char) break;
    ++end;
  }
  if (end == kSubtypeFrom) return std::nullopt;
  return std::string(type.substr(0, end));
}

}  // namespace

std::string rewrite_cid_references(std::string html, const helpers::MimePart& root) {
  if (helpers::is_blank(html) || !mentions_cid(html)) return html;
  for (const InlinePart& part : collect_inline_parts(root)) {
    const std::optional<std::string> type = data_url_type(part.mime_type);
    if (!type) continue;
    const std::string id = escape_literal(part.content_id);
    std::string data_url;
    for (const std::string& source : {"(?i)cid:" + id, "(?i)cid:<" + id + ">"}) {
      const helpers::Regex pattern(source);
      if (!pattern.ok()) continue;  // an id the engine cannot take
      if (!pattern.find(html)) continue;
      if (data_url.empty()) data_url = "data:" + *type + ";base64," + security::base64_encode(part.bytes);
      html = replace_matches(pattern, std::move(html), data_url);
    }
  }
  return html;
}

}  // namespace vantaro::mail
