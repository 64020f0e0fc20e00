#include "security/registrable_domain.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "helpers/regex.hpp"
#include "helpers/text.hpp"

namespace vantaro::security {

namespace {

// Label pairs under which a registrable domain keeps three labels.
constexpr std::array<std::string_view, 7> kSecondLevelSuffixes = {
    "com.au", "com.br", "com.mx", "co.uk", "co.nz", "co.jp", "co.in"};

constexpr std::array<std::string_view, 4> kPrefixes = {"https://", "http://", "mailto:", "www."};

constexpr std::string_view kStripped = "\"'()<>";

void remove_repeated_prefix(std::string_view& text, std::string_view prefix) {
  while (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
}

void cut_before(std::string_view& text, char c) {
  const std::size_t at = text.find(c);
  if (at != std::string_view::npos) text = text.substr(0, at);
}

}  // namespace

std::string registrable_domain(std::string_view text) {
  std::string_view host = helpers::trim_view(text);
  for (std::string_view prefix : kPrefixes) remove_repeated_prefix(host, prefix);
  cut_before(host, '/');
  cut_before(host, '?');
  cut_before(host, '#');
  const std::size_t first = host.find_first_not_of(kStripped);
  if (first == std::string_view::npos) return {};
  host = host.substr(first, host.find_last_not_of(kStripped) - first + 1);

  const std::string lowered = helpers::unicode_lower(host);
  std::string_view name = lowered;
  const std::size_t at = name.rfind('@');
  if (at != std::string_view::npos) name.remove_prefix(at + 1);
  cut_before(name, ':');

  // The last three non-empty labels, counted from the end.
  std::array<std::string_view, 3> last{};
  std::size_t labels = 0;
  std::size_t end = name.size();
  while (end > 0 && labels < 3) {
    const std::size_t dot = name.rfind('.', end - 1);
    const std::size_t begin = dot == std::string_view::npos ? 0 : dot + 1;
    if (begin < end) last[labels++] = name.substr(begin, end - begin);
    if (dot == std::string_view::npos) break;
    end = dot;
  }
  if (labels < 2) return std::string(name);

  std::string pair = std::string(last[1]) + "." + std::string(last[0]);
  if (labels == 3) {
    for (std::string_view suffix : kSecondLevelSuffixes) {
      if (pair == suffix) return std::string(last[2]) + "." + pair;
    }
  }
  return pair;
}

namespace {

// The end of the quoted string or comment that opens at `at` (one past its
// closing character), or npos when it is never closed. A backslash escapes
// the next character; comments nest.
std::size_t closing_of(std::string_view text, std::size_t at) {
  const char open = text[at];
  const char close = open == '"' ? '"' : ')';
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i > at) {
      ++i;
    } else if (c == close && (i > at || open != close)) {
      if (open == '"' || --depth == 0) return i + 1;
    } else if (c == open && open == '(') {
      ++depth;
    }
  }
  return std::string_view::npos;
}

// Passes over the quoted strings and comments of one text, left to right.
// One that is never closed counts as an ordinary character, and so does
// every later one of its kind, without a search to the end again: a text
// full of "(" is read once, not once per "(".
class Skipper {
 public:
  explicit Skipper(std::string_view text) : text_(text) {}

  // One past the quoted string or comment opening at `at`, or `at` when
  // it counts as an ordinary character.
  std::size_t past(std::size_t at) {
    bool& unclosed = text_[at] == '"' ? quote_unclosed_ : comment_unclosed_;
    if (unclosed) return at;
    const std::size_t end = closing_of(text_, at);
    if (end != std::string_view::npos) return end;
    unclosed = true;
    return at;
  }

 private:
  std::string_view text_;
  bool quote_unclosed_ = false;
  bool comment_unclosed_ = false;
};

bool opens_span(char c) { return c == '"' || c == '('; }

// The domain of the address `text[begin, end)`: what follows its last "@"
// outside quoted strings and comments, up to a comment or quote after it.
// Empty without such an "@".
std::string_view address_domain(std::string_view text, std::size_t begin, std::size_t end) {
  text = text.substr(0, end);
  Skipper skipper(text);
  std::size_t at = std::string_view::npos;
  for (std::size_t i = begin; i < end; ++i) {
    if (opens_span(text[i])) {
      const std::size_t past = skipper.past(i);
      if (past != i) {
        i = past - 1;
        continue;
      }
    }
    if (text[i] == '@') at = i;
  }
  if (at == std::string_view::npos) return {};
  std::size_t stop = at + 1;
  while (stop < end && !opens_span(text[stop])) ++stop;
  return text.substr(at + 1, stop - at - 1);
}

// The registrable domain of `domain` when it starts with a host whose last
// label has two or more ASCII letters; empty otherwise.
std::string qualified_domain(std::string_view domain) {
  static const helpers::Regex host("^([A-Za-z0-9.\\-]+\\.[A-Za-z]{2,})");
  const auto match = host.find(domain);
  if (!match) return {};
  return registrable_domain(match->group(1));
}

}  // namespace

std::string sender_domain_of(std::string_view from) {
  // The value is read as an address list whose entries end at "," or ";"
  // (the end of a group). An entry's address is its last "<...>" (a decoded
  // display name may hold an earlier one), otherwise the entry itself as a
  // bare address, its domain after its last "@" (so a group's name before
  // ":" never counts). Quoted strings and comments are passed over whole,
  // so an "@" or "<" inside them never counts. The first entry with a
  // domain wins.
  Skipper skipper(from);
  std::size_t entry = 0;          // where the current entry's text starts
  std::string_view angle_domain;  // the domain of the entry's last "<...>"
  bool angle = false;
  auto finish = [&](std::size_t end) {
    std::string domain = qualified_domain(angle ? angle_domain : address_domain(from, entry, end));
    angle = false;
    angle_domain = {};
    return domain;
  };
  for (std::size_t i = 0; i < from.size(); ++i) {
    const char c = from[i];
    if (opens_span(c)) {
      i = std::max(skipper.past(i), i + 1) - 1;
    } else if (c == '<') {
      std::size_t close = i + 1;
      while (close < from.size() && from[close] != '>') {
        close = opens_span(from[close]) ? std::max(skipper.past(close), close + 1) : close + 1;
      }
      angle = true;
      angle_domain = address_domain(from, i + 1, close);
      i = std::min(close, from.size() - 1);
    } else if (c == ',' || c == ';') {
      std::string domain = finish(i);
      if (!domain.empty()) return domain;
      entry = i + 1;
    }
  }
  return finish(from.size());
}

}  // namespace vantaro::security
