// The strict JSON reader: syntax faults with their line and column,
// number kinds, the places values end, the nesting bound and the record
// rules with positions.
#include <gtest/gtest.h>

#include <limits>

#include "base/json_reader.hpp"
#include "reader_cases.hpp"

namespace vantaro {
namespace {

// Runs parse_arg_value() on small texts and checks the value tree, the error text or the recorded
// end positions. The later tests build on the earlier ones: read_record() takes the parsed tree,
// and its faults carry the positions kept with values and keys. Successful reads are turned into
// an empty string wherever messages are compared, so one comparison covers both outcomes.
TEST(JsonReader, SyntaxFaultsNameTheirPlace) {
  for (const auto& c : reader_cases::syntax_cases()) {
    auto r = parse_arg_value(c.text);
    EXPECT_EQ(r ? std::string() : r.error(), c.error) << c.text;
  }
}

TEST(JsonReader, NumberKinds) {
  using K = ArgValue::Kind;
  struct N {
    const char* text;
    K kind;
  };
  // The spelling decides first: a minus sign makes even -0 an Integer, and a fraction or exponent
  // makes a Float even of whole numbers such as 465.0. Whole numbers beyond 64 bits fall back to
  // Float, as with 18446744073709551616, one above the unsigned maximum.
  const std::vector<N> cases = {{"0", K::Unsigned},   {"-0", K::Integer},
                                {"465", K::Unsigned}, {"465.0", K::Float},
                                {"4e2", K::Float},    {"-9223372036854775808", K::Integer},
                                {"-9223372036854775809", K::Float},
                                {"18446744073709551615", K::Unsigned},
                                {"18446744073709551616", K::Float}};
  for (const auto& c : cases) {
    auto r = parse_arg_value(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->kind, c.kind) << c.text;
  }
  std::int64_t v = 0;
  EXPECT_TRUE(parse_arg_value("-9223372036854775808")->as_i64(&v));
  EXPECT_EQ(v, std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(parse_arg_value("9223372036854775807")->as_i64(&v));
  // This value fits the unsigned kind but is one above the signed maximum, so the conversion
  // refuses instead of wrapping.
  EXPECT_FALSE(parse_arg_value("9223372036854775808")->as_i64(&v));
  EXPECT_DOUBLE_EQ(parse_arg_value("-2.5e-3")->floating, -0.0025);
  // The surrogate pair joins into one four-byte UTF-8 character.
  EXPECT_EQ(parse_arg_value("\"\\ud83d\\ude00\\u00e9\\/\"")->text, "\xf0\x9f\x98\x80\xc3\xa9/");
}

TEST(JsonReader, ValuesAndKeysKeepWhereTheyEnd) {
  auto r = parse_arg_value("{\"a\": [1, 22],\n \"bb\" : \"x\"}");
  ASSERT_TRUE(r);
  const auto& a = r->members[0];
  EXPECT_EQ(a.key_end.line, 1u);
  // The end is the last character itself, not the one after it: the key "a" with its quotes fills
  // columns 2 to 4.
  EXPECT_EQ(a.key_end.column, 4u);
  EXPECT_EQ(a.value.items[1].end.column, 12u);
  EXPECT_EQ(a.value.end.column, 13u);
  const auto& b = r->members[1];
  EXPECT_EQ(b.key_end.line, 2u);
  EXPECT_EQ(b.key_end.column, 5u);
  EXPECT_EQ(b.value.end.column, 11u);
  EXPECT_EQ(r->end.column, 12u);
}

TEST(JsonReader, NestingBoundIsAParameter) {
  auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(parse_arg_value(nested(127), 127));
  auto deep = parse_arg_value(nested(128), 127);
  ASSERT_FALSE(deep);
  // The fault falls on the first bracket too many, the 128th, before any closing one is read.
  EXPECT_EQ(deep.error(), "nesting deeper than 127 levels at line 1 column 128");
  EXPECT_TRUE(parse_arg_value(nested(128)));
  // Objects count as levels too: one object around 127 arrays makes 128.
  EXPECT_FALSE(parse_arg_value("{\"a\":" + nested(127) + "}", 127));
}

TEST(JsonReader, RecordRulesWithPositions) {
  const RecordShape shape{"Pair", {"a", "b"}, true, true};
  auto read = [&](const std::string& text) -> std::string {
    auto v = parse_arg_value(text);
    // The prefix keeps a syntax fault in a test text from passing as a record fault.
    if (!v) return "parse: " + v.error();
    auto r = read_record(*v, shape, [](std::size_t, const ArgValue& field) -> Result<void> {
      if (field.kind != ArgValue::Kind::String) return invalid_type(field, "a string", true);
      return Ok();
    });
    return r ? "" : r.error();
  };
  EXPECT_EQ(read(R"({"b":"1","x":[{"deep":null}],"a":"2"})"), "");
  EXPECT_EQ(read(R"(["1","2"])"), "");
  EXPECT_EQ(read(R"({"a":"1"})"), "missing field `b` at line 1 column 9");
  // The repeated key is reported at its closing quote, ahead of the wrong type of b further on.
  EXPECT_EQ(read(R"({"a":"1","a":"2","b":1})"), "duplicate field `a` at line 1 column 12");
  // The wrong type of b is reported although a is missing as well.
  EXPECT_EQ(read(R"({"b":1})"), "invalid type: integer, expected a string at line 1 column 6");
  EXPECT_EQ(read(R"(["1"])"), "invalid length 1, expected struct Pair with 2 elements at line 1 column 5");
  EXPECT_EQ(read(R"("x")"), "invalid type: string, expected struct Pair at line 1 column 3");
}

}  // namespace
}  // namespace vantaro
