#include "mail/header_charset.hpp"

#include <optional>

#include "helpers/text.hpp"

namespace vantaro::mail {

namespace {

// Deeper structures than any real message's are not walked.
constexpr int kMaxDepth = 100;

// The charset of the first text leaf of `body`, "" for one without it;
// nothing when `body` holds no text leaf.
std::optional<std::string> first_text_leaf_charset(const imap::Value& body, int depth) {
  if (!body.is_list() || body.items.empty() || depth > kMaxDepth) return std::nullopt;
  if (body.items.front().is_list()) {
    // A multipart: its parts, then its subtype and extension data.
    for (const imap::Value& part : body.items) {
      if (!part.is_list()) break;
      if (auto charset = first_text_leaf_charset(part, depth + 1)) return charset;
    }
    return std::nullopt;
  }
  if (body.items.size() < 3 || helpers::ascii_lower(body.items[0].str()) != "text") return std::nullopt;
  const imap::Value& parameters = body.items[2];
  for (std::size_t i = 0; parameters.is_list() && i + 1 < parameters.items.size(); i += 2) {
    if (helpers::ascii_lower(parameters.items[i].str()) == "charset") return parameters.items[i + 1].str();
  }
  return std::string();
}

}  // namespace

std::string listed_header_charset(const imap::FetchItem& item) {
  for (const auto& [name, value] : item.others) {
    if (name == "BODYSTRUCTURE") return first_text_leaf_charset(value, 0).value_or(std::string());
  }
  return {};
}

}  // namespace vantaro::mail
