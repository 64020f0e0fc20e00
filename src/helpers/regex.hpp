// The program's one regular-expression layer, over PCRE2. Every pattern is
// compiled once (callers keep it in a function-local static) with UTF and
// UCP, so \s, \w and \b follow the Unicode rules, and with
// MATCH_INVALID_UTF, so mail that is not valid UTF-8 is matched as it
// stands: an ill-formed byte sequence matches no pattern item and no match
// runs across it. Patterns are JIT-compiled where the machine allows it.
//
// Each match is bounded by a match limit (and the JIT stack by a size).
// Reaching either is a defect guard only (no sound input comes near it) and
// counts as no match; the number of times it happened is kept for tests
// and benchmarks to check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct pcre2_real_code_8;

namespace vantaro::helpers {

// One match: the whole match and its capture groups as byte offsets into
// the subject it was found in.
class RegexMatch {
 public:
  static constexpr std::size_t kMaxGroups = 4;

  std::size_t begin() const { return spans_[0].first; }
  std::size_t end() const { return spans_[0].second; }
  // The text of group n (0 is the whole match); empty when the group took
  // no part in the match or the pattern has no such group.
  std::string_view group(std::size_t n) const;

 private:
  friend class Regex;
  std::string_view subject_;
  std::array<std::pair<std::size_t, std::size_t>, kMaxGroups + 1> spans_{};
  std::array<bool, kMaxGroups + 1> set_{};
};

class Regex {
 public:
  // Compiles the pattern. A pattern that does not compile (or has more than
  // RegexMatch::kMaxGroups groups) is a defect of the program: ok() is
  // false and it never matches.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  bool ok() const { return code_ != nullptr; }

  // The leftmost match that starts at or after byte offset `from` (the
  // text before it still counts for anchors and lookbehinds); absent when
  // there is none or the match limit was reached.
  std::optional<RegexMatch> find(std::string_view subject, std::size_t from = 0) const;

 private:
  pcre2_real_code_8* code_ = nullptr;
};

// How often any match in this process stopped at the match limit or the
// JIT stack size.
std::uint64_t regex_match_limit_hits();

}  // namespace vantaro::helpers
