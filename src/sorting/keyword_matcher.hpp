// Which of a fixed set of keywords occur in a text, found in one pass over
// the text whatever the number of keywords (an Aho-Corasick automaton over
// bytes). The classification of many messages against the same rules uses
// it in place of one substring search per keyword and text; the answers are
// the same, since both compare bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro::sorting {

class KeywordMatcher {
 public:
  // The automaton for `keywords` (distinct, none empty), or none when its
  // table would grow beyond a few megabytes (huge keyword lists); the caller
  // then searches keyword by keyword.
  static std::optional<KeywordMatcher> build(const std::vector<std::string>& keywords);

  // Sets found[i] for every keyword i that occurs in `text`; entries already
  // set stay set. `found` has one entry per keyword.
  void scan(std::string_view text, std::vector<std::uint8_t>& found) const;

  std::size_t keyword_count() const { return suffix_keyword_.size(); }

 private:
  KeywordMatcher() = default;

  // Bytes that occur in no keyword share class 0.
  std::array<std::uint16_t, 256> class_of_{};
  std::size_t class_count_ = 0;
  // next_[row + class], row = state * class_count_: the row of the state
  // after reading a byte, with kEndsKeyword set when a keyword ends there.
  static constexpr std::uint32_t kEndsKeyword = std::uint32_t{1} << 31;
  std::vector<std::uint32_t> next_;
  // Per state: the longest keyword that ends there, or -1.
  std::vector<std::int32_t> longest_keyword_;
  // Per keyword: the next shorter keyword that is a suffix of it, or -1.
  std::vector<std::int32_t> suffix_keyword_;
};

}  // namespace vantaro::sorting
