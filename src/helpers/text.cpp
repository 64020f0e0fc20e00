/*
 * Trims, case-maps, checks, cuts and repairs UTF-8 text, and converts windows-1252 bytes into it.
 * Nearly all of it rests on one strict decoder that reports a length of 0 for an ill-formed
 * sequence; each caller decides what that means: stop, copy the byte, reject or replace. Case
 * mapping sends ASCII runs and other characters down separate paths of one shared walker. The
 * functions keep no state between calls and take lengths from the view, so NUL bytes are ordinary
 * characters.
 */
#include "helpers/text.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace vantaro::helpers {

namespace {

// Upper-case mappings that GLib's per-character g_unichar_toupper does not
// give: the unconditional multi-character entries of the Unicode special
// casing data, and U+0345 (a combining mark GLib leaves alone). Sorted by
// code point.
struct SpecialUpper {
  char32_t cp;
  // NUL-terminated UTF-8, appended to the output as it stands.
  const char* upper;
};
constexpr SpecialUpper kSpecialUpper[] = {
    {0x00DF, "SS"},
    {0x0149, "\xCA\xBC" "N"},
    {0x01F0, "J\xCC\x8C"},
    {0x0345, "\xCE\x99"},
    {0x0390, "\xCE\x99\xCC\x88\xCC\x81"},
    {0x03B0, "\xCE\xA5\xCC\x88\xCC\x81"},
    {0x0587, "\xD4\xB5\xD5\x92"},
    {0x1E96, "H\xCC\xB1"},
    {0x1E97, "T\xCC\x88"},
    {0x1E98, "W\xCC\x8A"},
    {0x1E99, "Y\xCC\x8A"},
    {0x1E9A, "A\xCA\xBE"},
    {0x1F50, "\xCE\xA5\xCC\x93"},
    {0x1F52, "\xCE\xA5\xCC\x93\xCC\x80"},
    {0x1F54, "\xCE\xA5\xCC\x93\xCC\x81"},
    {0x1F56, "\xCE\xA5\xCC\x93\xCD\x82"},
    {0x1F80, "\xE1\xBC\x88\xCE\x99"},
    {0x1F81, "\xE1\xBC\x89\xCE\x99"},
    {0x1F82, "\xE1\xBC\x8A\xCE\x99"},
    {0x1F83, "\xE1\xBC\x8B\xCE\x99"},
    {0x1F84, "\xE1\xBC\x8C\xCE\x99"},
    {0x1F85, "\xE1\xBC\x8D\xCE\x99"},
    {0x1F86, "\xE1\xBC\x8E\xCE\x99"},
    {0x1F87, "\xE1\xBC\x8F\xCE\x99"},
    {0x1F88, "\xE1\xBC\x88\xCE\x99"},
    {0x1F89, "\xE1\xBC\x89\xCE\x99"},
    {0x1F8A, "\xE1\xBC\x8A\xCE\x99"},
    {0x1F8B, "\xE1\xBC\x8B\xCE\x99"},
    {0x1F8C, "\xE1\xBC\x8C\xCE\x99"},
    {0x1F8D, "\xE1\xBC\x8D\xCE\x99"},
    {0x1F8E, "\xE1\xBC\x8E\xCE\x99"},
    {0x1F8F, "\xE1\xBC\x8F\xCE\x99"},
    {0x1F90, "\xE1\xBC\xA8\xCE\x99"},
    {0x1F91, "\xE1\xBC\xA9\xCE\x99"},
    {0x1F92, "\xE1\xBC\xAA\xCE\x99"},
    {0x1F93, "\xE1\xBC\xAB\xCE\x99"},
    {0x1F94, "\xE1\xBC\xAC\xCE\x99"},
    {0x1F95, "\xE1\xBC\xAD\xCE\x99"},
    {0x1F96, "\xE1\xBC\xAE\xCE\x99"},
    {0x1F97, "\xE1\xBC\xAF\xCE\x99"},
    {0x1F98, "\xE1\xBC\xA8\xCE\x99"},
    {0x1F99, "\xE1\xBC\xA9\xCE\x99"},
    {0x1F9A, "\xE1\xBC\xAA\xCE\x99"},
    {0x1F9B, "\xE1\xBC\xAB\xCE\x99"},
    {0x1F9C, "\xE1\xBC\xAC\xCE\x99"},
    {0x1F9D, "\xE1\xBC\xAD\xCE\x99"},
    {0x1F9E, "\xE1\xBC\xAE\xCE\x99"},
    {0x1F9F, "\xE1\xBC\xAF\xCE\x99"},
    {0x1FA0, "\xE1\xBD\xA8\xCE\x99"},
    {0x1FA1, "\xE1\xBD\xA9\xCE\x99"},
    {0x1FA2, "\xE1\xBD\xAA\xCE\x99"},
    {0x1FA3, "\xE1\xBD\xAB\xCE\x99"},
    {0x1FA4, "\xE1\xBD\xAC\xCE\x99"},
    {0x1FA5, "\xE1\xBD\xAD\xCE\x99"},
    {0x1FA6, "\xE1\xBD\xAE\xCE\x99"},
    {0x1FA7, "\xE1\xBD\xAF\xCE\x99"},
    {0x1FA8, "\xE1\xBD\xA8\xCE\x99"},
    {0x1FA9, "\xE1\xBD\xA9\xCE\x99"},
    {0x1FAA, "\xE1\xBD\xAA\xCE\x99"},
    {0x1FAB, "\xE1\xBD\xAB\xCE\x99"},
    {0x1FAC, "\xE1\xBD\xAC\xCE\x99"},
    {0x1FAD, "\xE1\xBD\xAD\xCE\x99"},
    {0x1FAE, "\xE1\xBD\xAE\xCE\x99"},
    {0x1FAF, "\xE1\xBD\xAF\xCE\x99"},
    {0x1FB2, "\xE1\xBE\xBA\xCE\x99"},
    {0x1FB3, "\xCE\x91\xCE\x99"},
    {0x1FB4, "\xCE\x86\xCE\x99"},
    {0x1FB6, "\xCE\x91\xCD\x82"},
    {0x1FB7, "\xCE\x91\xCD\x82\xCE\x99"},
    {0x1FBC, "\xCE\x91\xCE\x99"},
    {0x1FC2, "\xE1\xBF\x8A\xCE\x99"},
    {0x1FC3, "\xCE\x97\xCE\x99"},
    {0x1FC4, "\xCE\x89\xCE\x99"},
    {0x1FC6, "\xCE\x97\xCD\x82"},
    {0x1FC7, "\xCE\x97\xCD\x82\xCE\x99"},
    {0x1FCC, "\xCE\x97\xCE\x99"},
    {0x1FD2, "\xCE\x99\xCC\x88\xCC\x80"},
    {0x1FD3, "\xCE\x99\xCC\x88\xCC\x81"},
    {0x1FD6, "\xCE\x99\xCD\x82"},
    {0x1FD7, "\xCE\x99\xCC\x88\xCD\x82"},
    {0x1FE2, "\xCE\xA5\xCC\x88\xCC\x80"},
    {0x1FE3, "\xCE\xA5\xCC\x88\xCC\x81"},
    {0x1FE4, "\xCE\xA1\xCC\x93"},
    {0x1FE6, "\xCE\xA5\xCD\x82"},
    {0x1FE7, "\xCE\xA5\xCC\x88\xCD\x82"},
    {0x1FF2, "\xE1\xBF\xBA\xCE\x99"},
    {0x1FF3, "\xCE\xA9\xCE\x99"},
    {0x1FF4, "\xCE\x8F\xCE\x99"},
    {0x1FF6, "\xCE\xA9\xCD\x82"},
    {0x1FF7, "\xCE\xA9\xCD\x82\xCE\x99"},
    {0x1FFC, "\xCE\xA9\xCE\x99"},
    {0xFB00, "FF"},
    {0xFB01, "FI"},
    {0xFB02, "FL"},
    {0xFB03, "FFI"},
    {0xFB04, "FFL"},
    {0xFB05, "ST"},
    {0xFB06, "ST"},
    {0xFB13, "\xD5\x84\xD5\x86"},
    {0xFB14, "\xD5\x84\xD4\xB5"},
    {0xFB15, "\xD5\x84\xD4\xBB"},
    {0xFB16, "\xD5\x8E\xD5\x86"},
    {0xFB17, "\xD5\x84\xD4\xBD"},
};

// What a lead byte allows: the sequence length (0 when the byte starts
// none) and the range of the second byte, narrowed where the lead byte
// would otherwise admit overlong forms, surrogates or values past U+10FFFF.
struct LeadByte {
  // Counts the lead byte itself. At 0 the two bounds mean nothing and must not be used.
  std::size_t length;
  unsigned char second_min;
  unsigned char second_max;
};

// The single-value tests for E0 and ED must come before the E1 to EF range, which contains ED. E0
// 80 would start an overlong form, ED A0 a surrogate, and F4 90 a value past U+10FFFF; the
// narrowed second-byte ranges shut these out. Continuation bytes, C0, C1 and F5 upwards start
// nothing and fall through to length 0.
LeadByte classify_lead(unsigned char b0) {
  if (b0 >= 0xC2 && b0 <= 0xDF) return {2, 0x80, 0xBF};
  if (b0 == 0xE0) return {3, 0xA0, 0xBF};
  if (b0 == 0xED) return {3, 0x80, 0x9F};
  if (b0 >= 0xE1 && b0 <= 0xEF) return {3, 0x80, 0xBF};
  if (b0 == 0xF0) return {4, 0x90, 0xBF};
  if (b0 >= 0xF1 && b0 <= 0xF3) return {4, 0x80, 0xBF};
  if (b0 == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Binary search, so an entry added to the table out of order could be missed. Null means that the
// table has no entry and the caller falls back to GLib.
const char* special_upper(char32_t cp) {
  const auto* end = std::end(kSpecialUpper);
  const auto* it = std::lower_bound(std::begin(kSpecialUpper), end, cp,
                                    [](const SpecialUpper& e, char32_t c) { return e.cp < c; });
  return it != end && it->cp == cp ? it->upper : nullptr;
}

// Calls `ascii(first, last)` for every run of ASCII bytes and `other(cp,
// bytes)` for every well-formed non-ASCII character; an ill-formed byte is
// copied to `out` unchanged.
template <class Ascii, class Other>
std::string map_characters(std::string_view text, Ascii ascii, Other other) {
  std::string out;
  // Only a first guess: a mapped character may take more bytes than its source, and the string
  // then grows.
  out.reserve(text.size());
  const char* s = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = i;
    // Eight bytes at a time while none has its high bit set.
    for (std::uint64_t word; run + 8 <= n; run += 8) {
      // memcpy reads the word at any alignment. The mask tests the top bit of all eight bytes at
      // once, so byte order does not matter; the byte loop below then finds the exact end of the
      // run.
      std::memcpy(&word, s + run, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
    }
    while (run < n && static_cast<unsigned char>(s[run]) < 0x80) ++run;
    if (run > i) {
      // The run is copied first and changed inside `out`, leaving the input untouched. An offset
      // is kept instead of a pointer because the append may move the buffer. `ascii` can only
      // rewrite bytes in place, not change the length.
      const std::size_t at = out.size();
      out.append(s + i, run - i);
      ascii(out.data() + at, out.data() + out.size());
      i = run;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = decode_utf8_at(text, i, &cp);
    if (len == 0) {
      // One byte only, so decoding resumes at the very next byte and a good character after a
      // broken one is still mapped.
      out.push_back(s[i]);
      ++i;
      continue;
    }
    other(cp, text.substr(i, len), out);
    i += len;
  }
  return out;
}

// One comparison covers both ends of the range: below 'A' the difference is negative and becomes a
// huge unsigned number. 'A' gives 0 and 'Z' gives 25, so both gain 32; '@' gives 4294967295 and
// stays. Bytes from 0x80 up are left alone, which ascii_lower relies on.
void lower_ascii_run(char* first, char* last) {
  for (; first != last; ++first) {
    const auto c = static_cast<unsigned char>(*first);
    *first = static_cast<char>(c + (static_cast<unsigned>(c - 'A') < 26u ? 32 : 0));
  }
}

// The same range test for 'a' to 'z': 'z' gives 25 and becomes 'Z', while '{' gives 26 and stays.
void upper_ascii_run(char* first, char* last) {
  for (; first != last; ++first) {
    const auto c = static_cast<unsigned char>(*first);
    *first = static_cast<char>(c - (static_cast<unsigned>(c - 'a') < 26u ? 32 : 0));
  }
}

}  // namespace

// ---- White space --------------------------------------------------------

bool is_white_space(char32_t cp) {
  // Tab to carriage return and the blank; the other ASCII controls do not count.
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  // The non-ASCII members of the Unicode White_Space property. Zero-width characters such as
  // U+200B are not among them, so trimming keeps those.
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// The result points into the caller's text and lives no longer than it. Text that is all white
// space gives an empty view.
std::string_view trim_view(std::string_view text) {
  // Leading: decode forwards.
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp = 0;
    const std::size_t len = decode_utf8_at(text, begin, &cp);
    // An ill-formed byte counts as content and ends the trimming.
    if (len == 0 || !is_white_space(cp)) break;
    begin += len;
  }
  // Trailing: the last character starts at most 3 bytes before the end.
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    // Steps back over continuation bytes to the likely start of the last character, at most 4
    // bytes and never before `begin`. For "a" followed by E3 80 80 (U+3000), `end` is 4 and
    // `start` goes from 3 to 1.
    while (start > begin && end - start < 4 &&
           is_utf8_continuation(static_cast<unsigned char>(text[start])))
      --start;
    char32_t cp = 0;
    // The character must reach exactly to `end`. With a blank followed by a stray 0x80, `start`
    // lands on the blank, which decodes to 1 byte where 2 are needed, so both bytes stay.
    if (decode_utf8_at(text, start, &cp) != end - start || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

// True for empty text too; an ill-formed byte makes the text not blank.
bool is_blank(std::string_view text) { return trim_view(text).empty(); }

// ---- Case mapping -------------------------------------------------------

std::string unicode_lower(std::string_view text) {
  // Each character is mapped without regard to its neighbours, so a capital sigma at the end of a
  // word becomes the ordinary small sigma, not the final form.
  return map_characters(text, lower_ascii_run,
                        [](char32_t cp, std::string_view bytes, std::string& out) {
                          // The full lower-case form of U+0130 is two characters, "i" and the
                          // combining dot U+0307, which GLib's one-to-one call cannot return.
                          if (cp == 0x130) {
                            out += "i\xCC\x87";
                            return;
                          }
                          const auto lower = static_cast<char32_t>(g_unichar_tolower(cp));
                          // An unchanged character keeps its source bytes, which saves encoding it
                          // again.
                          if (lower == cp) out += bytes;
                          else append_utf8(out, lower);
                        });
}

std::string unicode_upper(std::string_view text) {
  return map_characters(text, upper_ascii_run,
                        [](char32_t cp, std::string_view bytes, std::string& out) {
                          // The table goes first because GLib would answer for these characters
                          // too, but with a single character: U+00DF would stay as it is instead
                          // of becoming "SS".
                          if (const char* special = special_upper(cp)) {
                            out += special;
                            return;
                          }
                          const auto upper = static_cast<char32_t>(g_unichar_toupper(cp));
                          if (upper == cp) out += bytes;
                          else append_utf8(out, upper);
                        });
}

// Keeps the byte length and every non-ASCII byte, so it also suits text that is not valid UTF-8.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  lower_ascii_run(out.data(), out.data() + out.size());
  return out;
}

// ---- UTF-8 --------------------------------------------------------------

std::size_t decode_utf8_at(std::string_view text, std::size_t pos, char32_t* cp) {
  // A return of 0 covers both the end of the text and an ill-formed sequence, and `cp` is then
  // left unwritten. Callers must test the length before using the character.
  if (pos >= text.size()) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const std::size_t avail = text.size() - pos;
  const unsigned char b0 = s[0];
  if (b0 < 0x80) {
    if (cp) *cp = b0;
    return 1;
  }
  const LeadByte lead = classify_lead(b0);
  if (lead.length == 0) return 0;
  const std::size_t len = lead.length;
  // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
  // 4.
  char32_t value = b0 & (0x7F >> len);
  const unsigned char lo = lead.second_min, hi = lead.second_max;
  // The length test must come first: it is what keeps s[1] here and s[k] below inside the text.
  if (avail < len || s[1] < lo || s[1] > hi) return 0;
  // Each further byte adds six bits. E2 82 AC runs 0x2, 0x82, 0x20AC.
  value = (value << 6) | (s[1] & 0x3F);
  for (std::size_t k = 2; k < len; ++k) {
    if (!is_utf8_continuation(s[k])) return 0;
    value = (value << 6) | (s[k] & 0x3F);
  }
  if (cp) *cp = value;
  return len;
}

// Expects a Unicode scalar value and checks nothing. The branches pick the shortest form, so
// U+20AC takes the third one and gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Empty text is valid, and so is a NUL byte; build_message therefore looks for NUL separately.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = decode_utf8_at(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

bool is_char_boundary(std::string_view text, std::size_t pos) {
  // Both ends are boundaries, and handling them first keeps the index below in range.
  if (pos == 0 || pos == text.size()) return true;
  if (pos > text.size()) return false;
  return !is_utf8_continuation(static_cast<unsigned char>(text[pos]));
}

// A position past the end becomes the text size. Otherwise it moves back to the start of the
// character it falls in; 0 is a boundary, so the loop ends there at the latest.
std::size_t floor_char_boundary(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  while (pos > 0 && !is_char_boundary(text, pos)) --pos;
  return pos;
}

// The limit counts bytes, and the result may be shorter than it rather than split a character: "a"
// followed by U+20AC is 4 bytes, and a limit of 3 leaves "a".
std::string truncate_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  return std::string(text.substr(0, floor_char_boundary(text, max_bytes)));
}

// Well-formed text comes back unchanged, and the result is valid UTF-8 for any input.
// without_hidden_characters depends on that.
std::string lossy_utf8(std::string_view bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      // A run of ASCII is copied at once.
      std::size_t end = i + 1;
      while (end < n && s[end] < 0x80) ++end;
      out.append(bytes.data() + i, end - i);
      i = end;
      continue;
    }
    const std::size_t len = decode_utf8_at(bytes, i);
    if (len != 0) {
      out.append(bytes.data() + i, len);
      i += len;
      continue;
    }
    // Ill-formed: the lead byte and as many following bytes as could still
    // continue a well-formed sequence form one maximal subpart.
    const LeadByte lead = classify_lead(s[i]);
    // At least one byte is consumed, so the loop moves on. E2 82 41 takes two bytes for one
    // replacement and then copies "A". In E0 80 the second byte is outside A0 to BF, so each byte
    // gets its own replacement.
    std::size_t taken = 1;
    if (lead.length != 0 && i + 1 < n && s[i + 1] >= lead.second_min &&
        s[i + 1] <= lead.second_max) {
      taken = 2;
      while (taken < lead.length && i + taken < n && is_utf8_continuation(s[i + taken])) ++taken;
    }
    out += kReplacement;
    i += taken;
  }
  return out;
}

namespace {

// What windows-1252 gives for 0x80 to 0x9F.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Control characters, tab and line breaks included, then zero-width characters and the marks that
// steer text direction, which show nothing themselves but can change how a name appears.
bool is_hidden_character(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  if (cp == 0x061C || cp == 0x2060 || cp == 0xFEFF) return true;
  return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

bool is_windows_1252_label(std::string_view label) {
  // These are the labels the WHATWG Encoding Standard assigns to windows-1252. The ASCII and
  // Latin-1 names belong here because windows-1252 agrees with them on printable characters.
  // Entries must be lower case, since the label is lowered before an exact comparison.
  static constexpr std::string_view kLabels[] = {
      "ansi_x3.4-1968", "ascii",      "cp1252",          "cp819",    "csisolatin1", "ibm819",
      "iso-8859-1",     "iso-ir-100", "iso8859-1",       "iso88591", "iso_8859-1",  "iso_8859-1:1987",
      "l1",             "latin1",     "us-ascii",        "windows-1252", "x-cp1252",
  };
  const std::string lowered = ascii_lower(trim_view(label));
  return std::find(std::begin(kLabels), std::end(kLabels), lowered) != std::end(kLabels);
}

// Cannot fail, as every byte has a mapping: 0x80 becomes U+20AC, and 0xE9 becomes U+00E9, written
// as C3 A9.
std::string windows_1252_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      // Only 0x80 to 0x9F need the table; from 0xA0 up the byte value is the code point.
      append_utf8(out, byte <= 0x9F ? kWindows1252High[byte - 0x80] : char32_t{byte});
    }
  }
  return out;
}

std::string without_hidden_characters(std::string_view name) {
  // Ill-formed bytes are replaced first, so that no removal can join the
  // bytes around it into a character that was not there.
  const std::string text = lossy_utf8(name);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    // Never 0 here, because lossy_utf8 leaves only well-formed text; the loop relies on this to
    // advance and to have `cp` set.
    const std::size_t len = decode_utf8_at(text, pos, &cp);
    if (!is_hidden_character(cp)) out.append(text, pos, len);
    pos += len;
  }
  return out;
}

}  // namespace vantaro::helpers
