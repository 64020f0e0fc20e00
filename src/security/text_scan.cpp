#include "security/text_scan.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "helpers/text.hpp"

namespace vantaro::security {

namespace {

// Text is lowered this many bytes at a time, so the lowered copy stays in
// the processor's cache while it is searched.
constexpr std::size_t kPiece = 64 * 1024;

// A position near `pos` (and after `begin`) where the text may be cut
// without splitting a well-formed character: the start of the character
// that holds `pos`, or `pos` itself when no character can hold it (three
// continuation bytes before it).
std::size_t cut_point(std::string_view text, std::size_t begin, std::size_t pos) {
  for (std::size_t back = 0; back <= 3 && pos - back > begin; ++back) {
    const auto byte = static_cast<unsigned char>(text[pos - back]);
    if (!helpers::is_utf8_continuation(byte)) return pos - back;
  }
  return pos;
}

bool ascii_caseless_equal(std::string_view text, std::size_t pos, std::string_view lower) {
  if (pos + lower.size() > text.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (helpers::ascii_lower_char(text[pos + i]) != lower[i]) return false;
  }
  return true;
}

// A character that ends a link: white space as the pattern's Unicode \s
// has it (the White_Space characters and U+180E), or one of "'<>).
bool ends_link(char32_t cp) {
  return cp == '"' || cp == '\'' || cp == '<' || cp == '>' || cp == ')' || cp == 0x180E ||
         helpers::is_white_space(cp);
}

// The end of the run of link characters from `pos`; ill-formed UTF-8 ends
// it too.
std::size_t link_run_end(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (ends_link(byte)) break;
      ++pos;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = helpers::decode_utf8_at(text, pos, &cp);
    if (len == 0 || ends_link(cp)) break;
    pos += len;
  }
  return pos;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The eight bytes at `s`, with the letters A to Z of those that are ASCII
// made lower case (the others are not changed).
std::uint64_t lower_ascii_word(const unsigned char* s) {
  std::uint64_t word;
  std::memcpy(&word, s, 8);
  const std::uint64_t low7 = word & ~kHighBits;
  // Per byte: the high bit of low7 + 0x3F is set from 'A' on, that of
  // low7 + 0x25 from 'Z' + 1 on; no sum carries into the next byte.
  const std::uint64_t upper =
      (low7 + 0x3F3F3F3F3F3F3F3FULL) & ~(low7 + 0x2525252525252525ULL) & ~word & kHighBits;
  return word | (upper >> 2);
}

bool is_ascii(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    if ((word & kHighBits) != 0) return false;
  }
  for (; i < n; ++i) {
    if (s[i] >= 0x80) return false;
  }
  return true;
}

bool needs_lowering(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
  });
}

}  // namespace

NameLists::Mask NameLists::add(std::span<const std::string_view> names) {
  const Mask bit = Mask{1} << lists_++;
  for (std::string_view name : names) {
    const unsigned pair = static_cast<unsigned char>(name[0]) |
                          static_cast<unsigned>(static_cast<unsigned char>(name[1])) << 8;
    if (pair_group_[pair] == 0) {
      const auto group = static_cast<std::uint8_t>(groups_.size());
      groups_.emplace_back();
      // The pair and its upper-case forms share the group.
      auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
      for (char b0 : {name[0], upper(name[0])}) {
        for (char b1 : {name[1], upper(name[1])}) {
          const unsigned form = static_cast<unsigned char>(b0) |
                                static_cast<unsigned>(static_cast<unsigned char>(b1)) << 8;
          pairs_[form >> 6] |= std::uint64_t{1} << (form & 63);
          pair_group_[form] = group;
        }
      }
    }
    groups_[pair_group_[pair]].push_back(static_cast<std::uint16_t>(names_.size()));
    Name entry{name, bit, 0, 0};
    for (std::size_t k = 0; k < name.size() && k < 8; ++k) {
      entry.head |= std::uint64_t{static_cast<unsigned char>(name[k])} << (8 * k);
      entry.head_mask |= std::uint64_t{0xFF} << (8 * k);
    }
    names_.push_back(entry);
    longest_ = std::max(longest_, name.size());
  }
  return bit;
}

bool NameLists::occurs_at(const Name& name, const unsigned char* s, std::size_t n,
                          std::size_t i) const {
  const std::size_t size = name.text.size();
  if (size > n - i) return false;
  if (n - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    if ((word & name.head_mask) != name.head) return false;
    return size <= 8 || std::memcmp(s + i + 8, name.text.data() + 8, size - 8) == 0;
  }
  return std::memcmp(s + i, name.text.data(), size) == 0;
}

template <bool kCaseless>
void NameLists::scan_with(std::string_view text, Mask wanted, Mask& found) const {
  Mask pending = wanted & ~found;
  if (pending == 0) return;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const unsigned pair = s[i] | static_cast<unsigned>(s[i + 1]) << 8;
    if (((pairs_[pair >> 6] >> (pair & 63)) & 1) == 0) continue;
    for (std::uint16_t index : groups_[pair_group_[pair]]) {
      const Name& name = names_[index];
      if ((name.list & pending) == 0) continue;
      if (!(kCaseless ? occurs_caseless_at(name, s, n, i) : occurs_at(name, s, n, i))) continue;
      found |= name.list;
      pending &= ~name.list;
      if (pending == 0) return;
    }
  }
}

void NameLists::scan(std::string_view lowered, Mask wanted, Mask& found) const {
  scan_with<false>(lowered, wanted, found);
}

bool NameLists::occurs_caseless_at(const Name& name, const unsigned char* s, std::size_t n,
                                   std::size_t i) const {
  const std::size_t size = name.text.size();
  if (size > n - i) return false;
  std::size_t k = 0;
  if (n - i >= 8) {
    if ((lower_ascii_word(s + i) & name.head_mask) != name.head) return false;
    k = 8;
  }
  for (; k < size; ++k) {
    if (static_cast<char>(helpers::ascii_lower_char(static_cast<char>(s[i + k]))) != name.text[k]) {
      return false;
    }
  }
  return true;
}

void NameLists::scan_lowered(std::string_view text, Mask wanted, Mask& found) const {
  // A name that crosses from one piece into the next is found in the
  // junction: the last bytes of one lowered piece and the first of the
  // next, each one byte fewer than the longest name. A piece that is all
  // ASCII (an attachment's base64, most headers) lowers to itself with A to
  // Z made a to z, so it is searched as it stands, without a lowered copy.
  const std::size_t keep = longest_ > 0 ? longest_ - 1 : 0;
  std::string tail;
  for (std::size_t pos = 0; pos < text.size() && (found & wanted) != wanted;) {
    std::size_t end = std::min(text.size(), pos + kPiece);
    if (end < text.size()) end = cut_point(text, pos, end);
    const std::string_view piece = text.substr(pos, end - pos);
    std::string lowered;
    std::string_view searched = piece;
    const bool ascii = is_ascii(piece);
    if (!ascii) {
      lowered = helpers::unicode_lower(piece);
      searched = lowered;
    }
    auto lowered_part = [&](std::size_t from, std::size_t count) {
      const std::string_view part = searched.substr(from, count);
      return ascii ? helpers::ascii_lower(part) : std::string(part);
    };
    if (!tail.empty()) {
      tail += lowered_part(0, keep);
      scan(tail, wanted, found);
    }
    if (ascii) scan_with<true>(piece, wanted, found);
    else scan(lowered, wanted, found);
    tail = lowered_part(searched.size() - std::min(searched.size(), keep), std::string::npos);
    pos = end;
  }
}

void for_each_link(std::string_view text, const std::function<bool(std::string_view)>& visit) {
  // Every link has "://" after its scheme; the leftmost match is found by
  // looking back from each "://" in turn for "https" or "http".
  std::size_t start_min = 0;
  for (std::size_t from = 0;;) {
    const std::size_t colon = text.find("://", from);
    if (colon == std::string_view::npos) return;
    from = colon + 1;
    std::size_t start;
    if (colon >= 5 && colon - 5 >= start_min && ascii_caseless_equal(text, colon - 5, "https")) {
      start = colon - 5;
    } else if (colon >= 4 && colon - 4 >= start_min &&
               ascii_caseless_equal(text, colon - 4, "http")) {
      start = colon - 4;
    } else {
      continue;
    }
    const std::size_t end = link_run_end(text, colon + 3);
    if (end == colon + 3) continue;
    const std::string_view link = text.substr(start, end - start);
    const bool go_on = needs_lowering(link) ? visit(helpers::unicode_lower(link)) : visit(link);
    if (!go_on) return;
    start_min = from = end;
  }
}

}  // namespace vantaro::security
