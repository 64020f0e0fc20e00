// Texts and the reader's answers, shared by the table tests and the fuzz
// target's seeds. An empty `error` means the text is read.
#pragma once

#include <string>
#include <vector>

namespace vantaro::reader_cases {

// Pairs an input text with the complete message expected from parse_arg_value(), position
// included. syntax_cases() builds the list afresh on each call, and the table test compares every
// entry's message as a whole, so a change of wording or column in the reader must be matched here.
// Texts come from plain literals, which end at the first NUL byte.
struct Case {
  std::string text;
  std::string error;
};

inline std::vector<Case> syntax_cases() {
  // Limits come in pairs: 1e-400 is read although it is too small for a double, while -1e400 is
  // out of range, reported at its last digit, column 7.
  return {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n", "EOF while parsing a value at line 2 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"01", "trailing characters at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.e3", "invalid number at line 1 column 3"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 7"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"\xc0\xaf\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[1]\n x", "trailing characters at line 2 column 2"},
      {"{\"k\":\"v\"} {}", "trailing characters at line 1 column 11"},
      {" {\"a\" : [ 1 , -2.5e-3 , \"\\ud83d\\ude00\\n\" , true , false , null ] } ", ""},
      {"\"caf\xc3\xa9 \xf0\x9f\x98\x80\"", ""},
      {"-0", ""},
      {"[1e-400, 1e308]", ""},
      {"[-1e400]", "number out of range at line 1 column 7"},
      {"18446744073709551616", ""},
  };
}

}  // namespace vantaro::reader_cases
