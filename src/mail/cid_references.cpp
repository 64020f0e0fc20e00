#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mail/message_decoding.hpp"
#include "helpers/text.hpp"
#include "security/base64.hpp"

namespace vantaro::mail {

namespace {

// Characters that end the id of a reference: what ends a URL in an HTML
// attribute or a CSS url(), and what a URL cannot carry unescaped.
bool ends_reference(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F || std::string_view("\"'<>(),;\\?#`").find(c) != std::string_view::npos;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = helpers::ascii_lower_char(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The id of a cid: URL as a Content-ID holds it: "%hh" escapes undone, ASCII
// letters lower-cased, as ids are compared.
std::string url_id_key(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (id[i] == '%' && i + 2 < id.size() && hex_value(id[i + 1]) >= 0 && hex_value(id[i + 2]) >= 0) {
      out.push_back(helpers::ascii_lower_char(static_cast<char>(hex_value(id[i + 1]) * 16 + hex_value(id[i + 2]))));
      i += 2;
    } else {
      out.push_back(helpers::ascii_lower_char(id[i]));
    }
  }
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

namespace {

// One image a reference can name; its data URL is made the first time a
// reference to it fits the allowance.
struct Target {
  InlineImage image;
  std::string type;      // as the data URL carries it
  std::string data_url;  // empty until made
  bool unusable = false;  // its body does not decode
};

class Embedder {
 public:
  Embedder(const helpers::MimePart& root, std::size_t room) : room_(room) {
    for (InlineImage& image : inline_images(root)) {
      std::optional<std::string> type = data_url_type(image.mime_type);
      if (!type) continue;
      std::string key = helpers::ascii_lower(image.content_id);
      if (by_id_.contains(key)) continue;  // the first image of an id wins
      by_id_.emplace(std::move(key), targets_.size());
      targets_.push_back(Target{std::move(image), std::move(*type), {}, false});
    }
  }

  bool empty() const { return targets_.empty(); }

  // The data URL for a reference `length` bytes long to the id `key`, when
  // it names an image and the URL fits what is left of the allowance.
  const std::string* url_for(const std::string& key, std::size_t length) {
    const auto found = by_id_.find(key);
    if (found == by_id_.end()) return nullptr;
    Target& target = targets_[found->second];
    if (target.unusable) return nullptr;
    if (target.data_url.empty()) {
      auto size = target.image.part.decoded_size();
      if (!size) {
        target.unusable = true;
        return nullptr;
      }
      if (url_size(target, *size) > room_ + length) return nullptr;
      auto bytes = target.image.part.decoded_bytes();
      if (!bytes) {
        target.unusable = true;
        return nullptr;
      }
      target.data_url = "data:" + target.type + ";base64," + security::base64_encode(*bytes);
    }
    if (target.data_url.size() > room_ + length) return nullptr;
    room_ -= target.data_url.size() - std::min(length, target.data_url.size());
    return &target.data_url;
  }

 private:
  static std::size_t url_size(const Target& target, std::size_t bytes) {
    return 5 + target.type.size() + 8 + (bytes + 2) / 3 * 4;
  }

  std::size_t room_;
  std::vector<Target> targets_;
  std::unordered_map<std::string, std::size_t> by_id_;
};

}  // namespace

bool mentions_cid(std::string_view html) {
  for (std::size_t at = html.find(':'); at != std::string_view::npos; at = html.find(':', at + 1)) {
    if (at >= 3 && helpers::ascii_lower_char(html[at - 3]) == 'c' && helpers::ascii_lower_char(html[at - 2]) == 'i' &&
        helpers::ascii_lower_char(html[at - 1]) == 'd') {
      return true;
    }
  }
  return false;
}

std::string rewrite_cid_references(std::string html, const helpers::MimePart& root, std::size_t allowance) {
  if (helpers::is_blank(html) || !mentions_cid(html)) return html;
  Embedder embedder(root, allowance);
  if (embedder.empty()) return html;
  std::string out;
  std::size_t copied = 0;  // html before this is in out
  bool replaced = false;
  // Each "cid:" is read once, and the text a reference spans is never read
  // again, so the pass is linear in the HTML whatever it holds.
  std::size_t at = html.find(':');
  while (at != std::string::npos) {
    const bool cid = at >= 3 && helpers::ascii_lower_char(html[at - 3]) == 'c' &&
                     helpers::ascii_lower_char(html[at - 2]) == 'i' && helpers::ascii_lower_char(html[at - 1]) == 'd';
    if (!cid) {
      at = html.find(':', at + 1);
      continue;
    }
    const std::size_t begin = at - 3;
    const bool bracketed = at + 1 < html.size() && html[at + 1] == '<';
    const std::size_t id_begin = at + 1 + (bracketed ? 1 : 0);
    std::size_t id_end = id_begin;
    while (id_end < html.size() && !ends_reference(html[id_end])) ++id_end;
    std::size_t end = id_end;
    std::string key;
    if (bracketed) {
      // The id inside angle brackets is compared as it stands.
      if (id_end < html.size() && html[id_end] == '>') {
        end = id_end + 1;
        key = helpers::ascii_lower(std::string_view(html).substr(id_begin, id_end - id_begin));
      }
    } else {
      key = url_id_key(std::string_view(html).substr(id_begin, id_end - id_begin));
    }
    if (!key.empty()) {
      if (const std::string* url = embedder.url_for(key, end - begin)) {
        out.append(html, copied, begin - copied);
        out.append(*url);
        copied = end;
        replaced = true;
      }
    }
    at = html.find(':', std::max(end, at + 1));
  }
  if (!replaced) return html;
  out.append(html, copied, std::string::npos);
  return out;
}

}  // namespace vantaro::mail
