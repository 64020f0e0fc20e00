// Module helpers: pure routines over mail text shared by every module above
// it — trimming, case mapping and UTF-8, header lookup and decoding, sender
// and domain extraction, URL normal form, dates, strict mailbox parsing, the
// regular-expression wrapper, unsubscribe links and the one GMime module
// (parsing and building messages). No store, network or command layer.
//
// Text routines every module shares: white-space trimming, case mapping
// and UTF-8 boundaries. Texts are UTF-8 byte strings; positions and lengths
// are in bytes. None of these routines reads the process locale (the
// desktop host sets it, and a Turkish one would lower "I" to a dotless i),
// and none fails: bytes that are not well-formed UTF-8 pass through as they
// are, except in `lossy_utf8`, whose job is to replace them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantaro::helpers {

// ---- White space --------------------------------------------------------

// True for the characters with the Unicode White_Space property: U+0009 to
// U+000D, space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000.
bool is_white_space(char32_t cp);

// `text` without its leading and trailing white space (a view into it).
std::string_view trim_view(std::string_view text);
std::string trim(std::string_view text);

// True when `text` is empty or white space only.
bool is_blank(std::string_view text);

// ---- Case mapping -------------------------------------------------------

// The full Unicode lower-case mapping of every character: GLib's simple
// mapping plus U+0130 -> "i" U+0307, the one unconditional special case
// (no Greek final-sigma rule, no language rules). ASCII runs are lowered
// without a call per character.
std::string unicode_lower(std::string_view text);

// The full Unicode upper-case mapping of every character: GLib's simple
// mapping plus the unconditional special cases ("ß" -> "SS", "ﬁ" -> "FI",
// Greek letters with ypogegrammeni, ...), no language rules.
std::string unicode_upper(std::string_view text);

// ---- ASCII letter case --------------------------------------------------
//
// Protocol words, URL schemes, header names, charset labels, capability
// and status words compare by these: only A to Z and a to z change case,
// whatever the process locale says (std::tolower under tr_TR turns 'I'
// into something other than 'i'). Inline and free of GLib, so the IMAP
// response reader, which is fuzzed alone, can use them too.

inline char ascii_lower_char(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
inline char ascii_upper_char(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

// A to Z lowered, every other byte unchanged.
std::string ascii_lower(std::string_view text);

// a to z raised, every other byte unchanged.
inline std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper_char(c);
  return out;
}

// Equal once A to Z and a to z are taken as the same letters.
inline bool ascii_equal_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  }
  return true;
}

// `text` begins with `prefix`, ASCII letter case ignored.
inline bool ascii_starts_with_ignore_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_equal_ignore_case(text.substr(0, prefix.size()), prefix);
}

// ---- UTF-8 --------------------------------------------------------------

inline bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at
// `pos`, storing its code point in `*cp` when given; 0 when the bytes there
// are not one (or `pos` is at or past the end). Overlong forms, surrogates
// and values above U+10FFFF are not well-formed.
std::size_t decode_utf8_at(std::string_view text, std::size_t pos, char32_t* cp = nullptr);

// Appends the UTF-8 form of `cp` (a Unicode scalar value).
void append_utf8(std::string& out, char32_t cp);

bool is_valid_utf8(std::string_view text);

// True when `pos` is 0, the end of the text, or the position of a byte
// that is not a continuation byte (0x80 to 0xBF); false past the end.
bool is_char_boundary(std::string_view text, std::size_t pos);

// The largest character boundary at or before `pos` (the end of the text
// when `pos` lies beyond it).
std::size_t floor_char_boundary(std::string_view text, std::size_t pos);

// The text when it is at most `max_bytes` long; otherwise its longest
// prefix of at most `max_bytes` bytes that ends on a character boundary.
std::string truncate_utf8(std::string_view text, std::size_t max_bytes);

// The bytes as valid UTF-8: every maximal ill-formed subsequence (the
// longest start of a well-formed sequence that breaks off, or a single
// byte that starts none) becomes one U+FFFD. Valid input comes back
// unchanged.
std::string lossy_utf8(std::string_view bytes);

// ---- Charsets and names -------------------------------------------------

// True for the charset labels that web browsers and mail programs read as
// windows-1252 (the WHATWG Encoding Standard's list: iso-8859-1, latin1,
// us-ascii, ascii, cp1252 and their other spellings), letter case ignored
// and white space around them trimmed.
bool is_windows_1252_label(std::string_view label);

// The bytes read as windows-1252, in UTF-8: 0x80 to 0x9F by the windows-1252
// table (0x92 is U+2019), the five bytes it leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) as the C1 characters of the same value, every other
// byte as the code point of its value.
std::string windows_1252_to_utf8(std::string_view bytes);

// A file name that comes from mail, fit to be shown and saved: without the
// characters that reorder or hide text (the bidi controls U+061C, U+200E,
// U+200F, U+202A to U+202E and U+2066 to U+2069; the zero-width U+200B to
// U+200D, U+2060 and U+FEFF) and without C0 and C1 controls (U+0000 to
// U+001F, U+007F to U+009F). Ill-formed bytes become U+FFFD as in
// `lossy_utf8`; everything else stays as it is. The result may be empty.
std::string without_hidden_characters(std::string_view name);

}  // namespace vantaro::helpers
