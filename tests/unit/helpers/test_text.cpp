/*
 * Checks the shared text routines: trimming, case mapping, UTF-8 decoding and repair, truncation,
 * removal of hidden characters and windows-1252 conversion. Most run over tables from
 * text_cases.hpp, which check_table feeds through a lambda and compares as hex. The case mapping
 * is also compared with GLib over the code space and under a Turkish locale.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "helpers/text.hpp"
#include "locale_support.hpp"
#include "text_cases.hpp"

namespace {

using namespace vantaro::helpers;
namespace cases = vantaro::helpers::test;

// Turns bytes into pairs such as "C3 A9 ", so a failure shows invisible or ill-formed bytes
// readably. The loop variable is unsigned because a negative char would index before the digit
// table.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
    out += ' ';
  }
  return out;
}

template <class F>
void check_table(const std::vector<cases::TextCase>& table, F f) {
  // A failed row is reported by name and the remaining rows still run.
  for (const auto& c : table) {
    EXPECT_EQ(hex(f(c.input)), hex(c.expected)) << c.name;
  }
}

TEST(Text, TrimRemovesTheWhiteSpaceSetOnly) {
  check_table(cases::trim_cases(), [](const std::string& s) { return trim(s); });
  EXPECT_TRUE(is_blank(" \t\xE3\x80\x80"));
  EXPECT_FALSE(is_blank(" \xE2\x80\x8B "));
  EXPECT_TRUE(is_blank(""));
}

TEST(Text, WhiteSpacePropertyBounds) {
  // The values are mostly the ends of white space ranges, such as 0x2000 and 0x200A, and the next
  // list holds neighbours like 0x200B that must stay outside.
  for (char32_t cp : {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029,
                      0x202F, 0x205F, 0x3000})
    EXPECT_TRUE(is_white_space(cp)) << std::hex << unsigned(cp);
  for (char32_t cp : {0x08, 0x0E, 0x1F, 0x84, 0x86, 0x180E, 0x200B, 0x2060, 0xFEFF, 0x3001})
    EXPECT_FALSE(is_white_space(cp)) << std::hex << unsigned(cp);
}

TEST(Text, CaseMappingTables) {
  check_table(cases::unicode_lower_cases(), [](const std::string& s) { return unicode_lower(s); });
  check_table(cases::unicode_upper_cases(), [](const std::string& s) { return unicode_upper(s); });
  check_table(cases::ascii_lower_cases(), [](const std::string& s) { return ascii_lower(s); });
  EXPECT_EQ(ascii_lower_char('Q'), 'q');
  // In Latin-1 this byte would be Ä, but bytes outside A to Z must come back unchanged.
  EXPECT_EQ(ascii_lower_char('\xC4'), '\xC4');
}

// Over the whole code space the mapping is GLib's per character (U+0130
// aside for lower case; for upper case GLib's full mapping of the single
// character in the C locale), so the ASCII fast path and the per-character
// path agree with it.
TEST(Text, CaseMappingAgreesWithGlibPerCharacter) {
  // Zero is left out because GLib returns a C string, in which a NUL character would read as empty
  // text.
  for (char32_t cp = 1; cp < 0x110000; ++cp) {
    // Surrogates are not characters and have no UTF-8 form.
    if (cp >= 0xD800 && cp < 0xE000) continue;
    std::string ch;
    append_utf8(ch, cp);
    ASSERT_EQ(decode_utf8_at(ch, 0), ch.size());
    std::string lower;
    // The result is two characters, i and U+0307, which g_unichar_tolower cannot return as one.
    if (cp == 0x130) lower = "i\xCC\x87";
    else append_utf8(lower, static_cast<char32_t>(g_unichar_tolower(cp)));
    ASSERT_EQ(unicode_lower(ch), lower) << std::hex << unsigned(cp);
    // The string form is used because upper case can grow, as ß becomes SS. GLib allocates the
    // result, so it is freed in each round.
    gchar* upper = g_utf8_strup(ch.data(), static_cast<gssize>(ch.size()));
    ASSERT_EQ(unicode_upper(ch), upper) << std::hex << unsigned(cp);
    g_free(upper);
  }
}

// The desktop host sets the locale from the environment; a Turkish one
// must not change the mapping, while GLib's g_utf8_strdown follows it.
TEST(Text, CaseMappingIgnoresTheLocale) {
  gchar* glib_lower = nullptr;
  std::string lower, upper;
  bool turkish = false;
  {
    // The mappings must run inside this block, while the locale object lives. The results are
    // declared outside so that they can be checked afterwards.
    vantaro::test::ScopedLocale locale("tr_TR");
    turkish = locale.active();
    glib_lower = g_utf8_strdown("INVOICE", -1);
    lower = unicode_lower("INVOICE");
    upper = unicode_upper("invoice");
  }
  if (!turkish) {
    // The skip leaves the test at once, so the GLib string is freed on this path too.
    g_free(glib_lower);
    GTEST_SKIP() << "no tr_TR locale (package locales)";
  }
  EXPECT_STREQ(glib_lower, "\xC4\xB1nvo\xC4\xB1" "ce");  // the locale took effect
  g_free(glib_lower);
  EXPECT_EQ(lower, "invoice");
  EXPECT_EQ(upper, "INVOICE");
}

TEST(Text, DecodeRejectsIllFormedSequences) {
  struct Case {
    std::string bytes;
    std::size_t length;
    char32_t cp;
  } table[] = {
      {"\x7F", 1, 0x7F},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xEE\x80\x80", 3, 0xE000},
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC1\xBF", 0, 0},          // overlong
      {"\xE0\x9F\xBF", 0, 0},      // overlong
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong
      {"\xED\xA0\x80", 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xE2\x82", 0, 0},          // cut off
      {"\x80", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : table) {
    char32_t cp = 0;
    EXPECT_EQ(decode_utf8_at(c.bytes, 0, &cp), c.length) << hex(c.bytes);
    // The code point is compared only after a successful decode, as length 0 marks a refusal.
    if (c.length != 0) {
      EXPECT_EQ(unsigned(cp), unsigned(c.cp)) << hex(c.bytes);
    }
    // Each row holds at most one character, so the text is valid exactly when that character spans
    // it all. The empty row gives 0 == 0 and counts as valid.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.length == c.bytes.size()) << hex(c.bytes);
  }
}

TEST(Text, LossyUtf8ReplacesEachMaximalSubpartOnce) {
  check_table(cases::lossy_utf8_cases(), [](const std::string& s) { return lossy_utf8(s); });
}

TEST(Text, TruncateEndsOnACharacterBoundary) {
  for (const auto& c : cases::truncate_cases())
    EXPECT_EQ(hex(truncate_utf8(c.input, c.max_bytes)), hex(c.expected)) << c.name;
  // The x is byte 0 and the euro sign bytes 1 to 3, so the boundaries are 0, 1 and the end, 4.
  // Flooring 3 steps back to 1, and 9 is cut to 4.
  const std::string euro = "x\xE2\x82\xAC";
  EXPECT_TRUE(is_char_boundary(euro, 0));
  EXPECT_TRUE(is_char_boundary(euro, 1));
  EXPECT_FALSE(is_char_boundary(euro, 2));
  EXPECT_TRUE(is_char_boundary(euro, 4));
  EXPECT_FALSE(is_char_boundary(euro, 5));
  EXPECT_EQ(floor_char_boundary(euro, 3), 1u);
  EXPECT_EQ(floor_char_boundary(euro, 9), 4u);
}

TEST(Text, HiddenCharactersLeaveNames) {
  check_table(cases::hidden_character_cases(),
              [](const std::string& s) { return without_hidden_characters(s); });
}

TEST(Text, Windows1252) {
  check_table(cases::windows_1252_cases(), [](const std::string& s) { return windows_1252_to_utf8(s); });
  // Labels match after trimming and in any case.
  for (const char* label :
       {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1",
        "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1",
        "us-ascii", "windows-1252", "x-cp1252", " US-ASCII\t", "ISO-8859-1", "Latin1"}) {
    EXPECT_TRUE(is_windows_1252_label(label)) << label;
  }
  // The whole label must match: iso-8859-15 merely begins with a known label, and a language
  // suffix such as *en is not stripped.
  for (const char* label : {"", "utf-8", "iso-8859-15", "iso-8859-2", "latin2", "windows-1250",
                            "us-ascii2", "iso-8859-1*en", "cp125"}) {
    EXPECT_FALSE(is_windows_1252_label(label)) << label;
  }
}

}  // namespace
