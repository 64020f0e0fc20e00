// The argument text of a request as received: a JSON tree that keeps every
// member of an object in order, repeated keys included, so records can
// refuse a field given twice. Numbers keep the distinction the JSON reader
// makes between integers and numbers with a fraction or an exponent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace vantaro {

struct ArgMember;

struct ArgValue {
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;    // Kind::Integer (may be negative)
  std::uint64_t unsigned_ = 0; // Kind::Unsigned
  double floating = 0;         // Kind::Float
  std::string text;            // Kind::String
  std::vector<ArgValue> items; // Kind::Array
  std::vector<ArgMember> members;  // Kind::Object, in order

  bool is_object() const { return kind == Kind::Object; }

  // The value of the last member named `key`, or nullptr. Repeated keys of
  // an argument object count once, with their last value.
  const ArgValue* last_member(std::string_view key) const;

  // The reader's name for the kind of value: null, boolean, integer,
  // floating point, string, sequence or map.
  const char* kind_name() const;
};

struct ArgMember {
  std::string key;
  ArgValue value;
};

// Parses one JSON text. The error text is the parser's own description.
Result<ArgValue> parse_arg_value(std::string_view text);

// Back to ordinary JSON (repeated keys collapse to their last value).
Json to_json(const ArgValue& value);

}  // namespace vantaro
