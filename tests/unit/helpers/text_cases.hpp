// Table cases of the shared text routines. The unit tests check them, and
// the helpers' fuzz target starts from their inputs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantaro::helpers::test {

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

struct TruncateCase {
  const char* name;
  std::string input;
  std::size_t max_bytes;
  std::string expected;
};

#define U_FFFD "\xEF\xBF\xBD"

inline std::vector<TextCase> trim_cases() {
  return {
      {"trim_ascii", " \t\r\n\v\fword\f\v\n\r\t ", "word"},
      {"trim_unicode_spaces",
       "\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9"
       "a b"
       "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
       "a b"},
      // Zero-width space and the byte-order mark are not white space.
      {"trim_zero_width_kept", "\xE2\x80\x8B" "x" "\xEF\xBB\xBF", "\xE2\x80\x8B" "x" "\xEF\xBB\xBF"},
      {"trim_only_space", " \xC2\xA0 ", ""},
      {"trim_empty", "", ""},
      // A broken sequence is content, also when it ends the text.
      {"trim_invalid_kept", " \xC2 x \xE3\x80", "\xC2 x \xE3\x80"},
      {"trim_lone_continuation", "\x80 ", "\x80"},
  };
}

inline std::vector<TextCase> unicode_lower_cases() {
  return {
      {"lower_ascii", "INVOICE Nr. 42 @ACME.COM", "invoice nr. 42 @acme.com"},
      {"lower_latin1", "\xC3\x84\xC3\x96\xC3\x9C\xC3\x89", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA9"},
      // Dotted capital I becomes i and a combining dot above (longer).
      {"lower_dotted_capital_i", "\xC4\xB0stanbul", "i\xCC\x87stanbul"},
      // Dotless small i and sharp s have no lower-case change.
      {"lower_dotless_i_kept", "\xC4\xB1\xC3\x9F", "\xC4\xB1\xC3\x9F"},
      // Kelvin sign (3 bytes) lowers to ASCII k (1 byte).
      {"lower_kelvin_sign", "\xE2\x84\xAA", "k"},
      // Per character: a final capital sigma becomes a plain small sigma.
      {"lower_sigma_per_character", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"},
      {"lower_cyrillic", "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
       "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"lower_astral", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret
      {"lower_invalid_passes", "A\xFF" "B\xC3" "C\xE2\x84" "D\xC3", "a\xFF" "b\xC3" "c\xE2\x84" "d\xC3"},
      {"lower_overlong_passes", "\xC1\x81" "A", "\xC1\x81" "a"},
      {"lower_empty", "", ""},
  };
}

inline std::vector<TextCase> unicode_upper_cases() {
  return {
      {"upper_ascii", "yes, maybe", "YES, MAYBE"},
      // Small i becomes capital I whatever the locale.
      {"upper_i", "i\xC4\xB1", "II"},
      {"upper_sharp_s", "stra\xC3\x9F" "e", "STRASSE"},
      {"upper_ligature", "\xEF\xAC\x81" "le", "FILE"},
      {"upper_titlecase_digraph", "\xC7\x85", "\xC7\x84"},
      {"upper_ypogegrammeni", "\xE1\xBE\xB3", "\xCE\x91\xCE\x99"},
      {"upper_combining_ypogegrammeni", "\xCD\x85", "\xCE\x99"},
      {"upper_invalid_passes", "n\xFFo\xC3", "N\xFFO\xC3"},
  };
}

inline std::vector<TextCase> ascii_lower_cases() {
  return {
      {"ascii_lower_only_a_to_z", "HTTPS://WWW.\xC3\x84RGER.DE/\xC4\xB0", "https://www.\xC3\x84rger.de/\xC4\xB0"},
      {"ascii_lower_bytes", "@[\\]^_`{Z}\x7F\xFF", "@[\\]^_`{z}\x7F\xFF"},
  };
}

inline std::vector<TextCase> lossy_utf8_cases() {
  return {
      {"lossy_valid_unchanged", "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      // A cut-off four-byte sequence is one maximal subpart.
      {"lossy_cut_off_emoji", "x\xF0\x9F\x98", "x" U_FFFD},
      {"lossy_cut_off_then_ascii", "\xF0\x9F\x98" "y\xE2\x82", U_FFFD "y" U_FFFD},
      // The Unicode Standard's example: broken starts, lone continuations.
      {"lossy_standard_example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" U_FFFD U_FFFD U_FFFD "b" U_FFFD "c" U_FFFD U_FFFD "d"},
      // Bytes that start no sequence, overlong forms, surrogates and values
      // past U+10FFFF: one replacement per byte.
      {"lossy_never_lead", "\xC0\xAF\xF5\xFF", U_FFFD U_FFFD U_FFFD U_FFFD},
      {"lossy_overlong_three", "\xE0\x80\xAF", U_FFFD U_FFFD U_FFFD},
      {"lossy_surrogate", "\xED\xA0\x80", U_FFFD U_FFFD U_FFFD},
      {"lossy_above_max", "\xF4\x90\x80\x80", U_FFFD U_FFFD U_FFFD U_FFFD},
      {"lossy_nul_kept", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"lossy_empty", "", ""},
  };
}

inline std::vector<TruncateCase> truncate_cases() {
  return {
      {"truncate_two_byte_second_char_to_2", "a\xC3\xB1" "b", 2, "a"},
      {"truncate_two_byte_second_char_to_3", "a\xC3\xB1" "b", 3, "a\xC3\xB1"},
      {"truncate_longer_max", "a\xC3\xB1" "b", 100, "a\xC3\xB1" "b"},
      {"truncate_exact_length", "abc", 3, "abc"},
      {"truncate_zero", "abc", 0, ""},
      {"truncate_inside_emoji", "ab\xF0\x9F\x98\x80", 5, "ab"},
      {"truncate_after_emoji", "\xF0\x9F\x98\x80z", 4, "\xF0\x9F\x98\x80"},
      {"truncate_three_byte", "\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
      // Continuation bytes with no lead: stepping back ends at the start.
      {"truncate_lone_continuations", "\x80\x80\x80\x80\x80", 3, ""},
  };
}

// Names from mail: bidi controls, zero-width characters and C0/C1 controls
// removed, everything else kept.
inline std::vector<TextCase> hidden_character_cases() {
  return {
      // U+202E turns "invoice" RLO "gpj.exe" into what reads "invoiceexe.jpg".
      {"hidden_right_to_left_override", "invoice\xE2\x80\xAEgpj.exe", "invoicegpj.exe"},
      {"hidden_bidi_controls",
       "a\xD8\x9C" "b\xE2\x80\x8E\xE2\x80\x8F" "c\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD"
       "d\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9" "e",
       "abcde"},
      {"hidden_zero_width", "\xEF\xBB\xBFr\xE2\x80\x8B" "e\xE2\x80\x8C" "p\xE2\x80\x8Do\xE2\x81\xA0rt.pdf",
       "report.pdf"},
      {"hidden_c0_and_del", std::string("a\0b\tc\r\nd\x1F" "e\x7F" "f", 12), "abcdef"},
      {"hidden_c1", "x\xC2\x80y\xC2\x85z\xC2\x9B.txt\xC2\x9F", "xyz.txt"},
      // Neighbours of the removed ranges stay.
      {"hidden_neighbours_kept",
       "\xC2\xA0\xD8\x9B\xD8\x9D\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F"
       "\xE2\x81\xA1\xE2\x81\xA5\xE2\x81\xAA\xEF\xBB\xBE\xEF\xBB\xBF",
       "\xC2\xA0\xD8\x9B\xD8\x9D\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F"
       "\xE2\x81\xA1\xE2\x81\xA5\xE2\x81\xAA\xEF\xBB\xBE"},
      {"hidden_plain_unicode_kept", "R\xC3\xA9sum\xC3\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x93\x8E.pdf",
       "R\xC3\xA9sum\xC3\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x93\x8E.pdf"},
      // Ill-formed bytes are replaced, so that a removal cannot join its
      // neighbours into U+202E.
      {"hidden_ill_formed_replaced", "a\x85\xE2\x80" "b", "a" U_FFFD U_FFFD "b"},
      {"hidden_no_joined_override", "\xE2\x01\x80\xAE", U_FFFD U_FFFD U_FFFD},
      {"hidden_only_hidden", "\xE2\x80\xAE\xE2\x80\x8B\x01", ""},
      {"hidden_empty", "", ""},
  };
}

// Bytes read as windows-1252.
inline std::vector<TextCase> windows_1252_cases() {
  return {
      {"cp1252_quotes", "We\x92ve \x93Search\x94", "We\xE2\x80\x99ve \xE2\x80\x9CSearch\xE2\x80\x9D"},
      {"cp1252_high_row",
       "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F",
       "\xE2\x82\xAC\xE2\x80\x9A\xC6\x92\xE2\x80\x9E\xE2\x80\xA6\xE2\x80\xA0\xE2\x80\xA1\xCB\x86"
       "\xE2\x80\xB0\xC5\xA0\xE2\x80\xB9\xC5\x92\xC5\xBD\xE2\x80\x98\xE2\x80\x93\xE2\x80\x94\xCB\x9C"
       "\xE2\x84\xA2\xC5\xA1\xE2\x80\xBA\xC5\x93\xC5\xBE\xC5\xB8"},
      // The five bytes windows-1252 leaves undefined are the C1 characters.
      {"cp1252_undefined", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"cp1252_latin1_half", "\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},
      {"cp1252_ascii_and_nul", std::string("a\0z", 3), std::string("a\0z", 3)},
  };
}

}  // namespace vantaro::helpers::test
