/*
 * Turns parsed server responses into numbers, words, FETCH items and refusal errors. `fetch_items`
 * picks responses with `is_fetch` and hands each match to `fetch_item`, which moves strings out of
 * it, so the responses must not be read for their contents afterwards. The `FetchItem` lookups
 * then search the sections gathered there. `KeptAnswers` keeps a running total, fed by `footprint`
 * or a plain byte count, and returns a bound error once a limit is passed.
 */
#include "imap_client/answers.hpp"

#include "helpers/text.hpp"

namespace vantaro::imap {

using helpers::ascii_equal_ignore_case;
using helpers::ascii_starts_with_ignore_case;
using helpers::ascii_upper;

std::optional<std::uint64_t> parse_number(std::string_view s, std::uint64_t max) {
  // UINT64_MAX has 20 digits, so a longer text is refused before the loop, even one padded with
  // leading zeros.
  if (s.empty() || s.size() > 20) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<unsigned>(c - '0');
    // Tested before the multiplication, so that n * 10 + digit cannot wrap. With `max` 4294967295,
    // the text "4294967296" reaches n = 429496729 and digit 6; (max - 6) / 10 is 429496728, so it
    // is refused.
    if (n > (max - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t from = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > from) out.push_back(s.substr(from, i - from));
  }
  return out;
}

std::string refusal_text(const std::string& status, const std::string& code,
                         const std::string& text) {
  std::string out = status;
  if (!code.empty()) out += " [" + code + "]";
  if (!text.empty()) out += " " + text;
  return out;
}

Error refusal(const std::string& status, const std::string& code, const std::string& text) {
  const auto words = split_words(code);
  return Err(ErrorKind::refused, refusal_text(status, code, text),
             words.empty() ? std::string() : ascii_upper(words.front()));
}

bool is_fetch(const Response& r) {
  return r.kind == Response::Kind::Untagged && r.number && r.name == "FETCH";
}

FetchItem fetch_item(Response&& r) {
  FetchItem item;
  item.seq = r.number.value_or(0);
  if (r.values.empty() || !r.values[0].is_list()) return item;
  auto& attrs = r.values[0].items;
  // Names and values alternate in the list; a last name without a value is left out.
  for (std::size_t i = 0; i + 1 < attrs.size(); i += 2) {
    std::string name = ascii_upper(attrs[i].text);
    Value& v = attrs[i + 1];
    if (name == "UID") {
      item.uid = parse_u32(v.str());
    } else if (name == "FLAGS" && v.is_list()) {
      std::vector<std::string> flags;
      flags.reserve(v.items.size());
      for (Value& f : v.items) flags.push_back(std::move(f.text));
      item.flags = std::move(flags);
    } else if (name == "RFC822.SIZE") {
      // This test has to come before the "RFC822" prefix test below, which would otherwise file
      // the size as a section.
      item.size = parse_number(v.str());
    } else if (name.rfind("BODY[", 0) == 0 || name.rfind("BINARY[", 0) == 0 ||
               name.rfind("RFC822", 0) == 0) {
      std::optional<std::string> content;
      // For any other kind of value the section is still recorded, but without content.
      if (v.is_string() || v.kind == Value::Kind::Atom) content = std::move(v.text);
      item.sections.emplace_back(std::move(name), std::move(content));
    } else {
      item.others.emplace_back(std::move(name), std::move(v));
    }
  }
  return item;
}

std::vector<FetchItem> fetch_items(std::vector<Response>&& responses) {
  std::vector<FetchItem> out;
  out.reserve(responses.size());
  for (Response& r : responses) {
    if (is_fetch(r)) out.push_back(fetch_item(std::move(r)));
  }
  return out;
}

const std::string* FetchItem::section(std::string_view name) const {
  for (const auto& [key, content] : sections) {
    // The first match decides. A section without content gives null just as an absent one does,
    // and the pointer refers into this item, so it must not outlive it.
    if (ascii_equal_ignore_case(key, name)) return content ? &*content : nullptr;
  }
  return nullptr;
}

const std::string* FetchItem::section_starting(std::string_view prefix) const {
  for (const auto& [key, content] : sections) {
    if (ascii_starts_with_ignore_case(key, prefix)) return content ? &*content : nullptr;
  }
  return nullptr;
}

namespace {

std::size_t footprint(const Value& v) {
  // Nested lists are counted by recursion, each value adding its own struct size and text.
  std::size_t n = sizeof(Value) + v.text.size();
  for (const Value& item : v.items) n += footprint(item);
  return n;
}

}  // namespace

std::size_t footprint(const Response& r) {
  std::size_t n = sizeof(Response) + r.tag.size() + r.status.size() + r.code.size() + r.text.size() +
                  r.name.size();
  for (const Value& v : r.values) n += footprint(v);
  return n;
}

Result<void> KeptAnswers::add(std::size_t bytes) {
  // The count rises even when `counted_` is false; only the check is skipped. Otherwise answer
  // 100001 is the first to fail.
  if (++answers_ > kMaxAnswers && counted_) {
    return Err(ErrorKind::bound, "too many answers from the server (more than " + std::to_string(kMaxAnswers) + ")");
  }
  bytes_ += bytes;
  if (bytes_ > max_bytes_) {
    return Err(ErrorKind::bound,
               "answers from the server too large (more than " + std::to_string(max_bytes_) + " bytes)");
  }
  return Ok();
}

}  // namespace vantaro::imap
