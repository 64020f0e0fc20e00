// The two scans the security scorer makes over whole message texts, each
// in one linear pass that keeps nothing message-sized in memory: the word
// and rule-name lists, searched together in the lower-cased text, and the
// web links of the content text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace vantaro::security {

// Lists of lower-case names, each found by plain substring containment.
// Which name of a list occurs, and where, does not matter: a scan answers
// for each list whether any of its names occurs.
class NameLists {
 public:
  using Mask = std::uint32_t;

  // Adds a list of names (each at least two bytes long, none holding a
  // line feed); returns the list's bit.
  Mask add(std::span<const std::string_view> names);

  // Adds to `found` the bit of every list in `wanted` with a name in
  // `lowered`; stops early once all of `wanted` is found.
  void scan(std::string_view lowered, Mask wanted, Mask& found) const;

  // The same over the Unicode lower-casing of `text`, which is lowered a
  // piece at a time through the shared helper (lower-casing maps every
  // character on its own, so the pieces join to the lowered whole).
  void scan_lowered(std::string_view text, Mask wanted, Mask& found) const;

 private:
  struct Name {
    std::string_view text;
    Mask list;
    // The first (up to) eight bytes, little-endian, and which of the
    // eight bytes they fill.
    std::uint64_t head;
    std::uint64_t head_mask;
  };
  bool occurs_at(const Name& name, const unsigned char* s, std::size_t n, std::size_t i) const;
  // The same over ASCII text that is not lowered: its letters are compared
  // as their lower case.
  bool occurs_caseless_at(const Name& name, const unsigned char* s, std::size_t n,
                          std::size_t i) const;
  // `scan`, or with kCaseless its form for ASCII text that is not lowered.
  template <bool kCaseless>
  void scan_with(std::string_view text, Mask wanted, Mask& found) const;

  std::vector<Name> names_;
  // Bit (b0 | b1 << 8) is set when some name begins with the bytes b0 b1,
  // or with their lower case (names are lower case, so lowered text never
  // meets the upper-case pairs); pair_group_ gives that pair's group of
  // names in groups_.
  std::array<std::uint64_t, 1024> pairs_{};
  std::vector<std::uint8_t> pair_group_ = std::vector<std::uint8_t>(65536, 0);
  std::vector<std::vector<std::uint16_t>> groups_ = {{}};
  std::size_t longest_ = 0;
  unsigned lists_ = 0;
};

// Calls `visit` with every web link of the lower-cased text, in order:
// exactly the non-overlapping matches of the pattern
// https?://[^\s"'<>)]+ (with Unicode \s, and no match across ill-formed
// UTF-8) in the Unicode lower-casing of `text`, each given lower-cased.
// The text itself is not lowered: no character but A to Z lowers to the
// letters of the scheme, and none lowers to or from a character that ends
// a link. Stops when `visit` returns false.
void for_each_link(std::string_view text, const std::function<bool(std::string_view)>& visit);

}  // namespace vantaro::security
