// The strict JSON reader of every text that arrives from outside: request
// arguments and the sync service's replies. It builds a tree that keeps
// every member of an object in order, repeated keys included, so records
// can refuse a field given twice; numbers keep the distinction between
// integers and numbers with a fraction or an exponent; every value and
// key carries the place in the text where it ends, so a fault found later
// can be reported with its line and column.
//
// The text must be exactly one JSON value (RFC 8259) with nothing but
// JSON white space around it; strings must be valid UTF-8. Fault texts
// name the fault and its place, never the text read (it may be a
// password or a key).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace vantaro {

// A place in a text: the line (from 1) and the number of bytes read on
// that line (0 before its first byte), so the last byte read stands at
// `column`.
struct TextPosition {
  std::uint32_t line = 1;
  std::uint32_t column = 0;
};

// " at line L column C".
std::string position_suffix(TextPosition at);

struct ArgMember;

struct ArgValue {
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;    // Kind::Integer (negative; "-0" too)
  std::uint64_t unsigned_ = 0; // Kind::Unsigned (every integer written without a minus)
  double floating = 0;         // Kind::Float (a fraction, an exponent, or beyond 64 bits)
  std::string text;            // Kind::String
  std::vector<ArgValue> items; // Kind::Array
  std::vector<ArgMember> members;  // Kind::Object, in order
  TextPosition end;            // just after the value's last byte

  bool is_object() const { return kind == Kind::Object; }

  // The value of the last member named `key`, or nullptr. Repeated keys of
  // an argument object count once, with their last value.
  const ArgValue* last_member(std::string_view key) const;

  // The reader's name for the kind of value: null, boolean, integer,
  // floating point, string, sequence or map.
  const char* kind_name() const;

  // The value as a signed 64-bit integer when it was written as an
  // integer that fits one.
  bool as_i64(std::int64_t* out) const;
};

struct ArgMember {
  std::string key;
  ArgValue value;
  TextPosition key_end;  // just after the key's closing quote
};

// Containers nested deeper than this are refused by default.
inline constexpr std::size_t kArgMaxDepth = 128;

// What becomes of a number too large for a double (1e400): refused as
// "number out of range", or kept as an infinite Kind::Float for the
// caller to judge where it stands.
enum class HugeNumbers { Refuse, Keep };

// Parses one JSON text; arrays and objects may nest `max_depth` levels.
// The error names the first fault and ends with its position.
Result<ArgValue> parse_arg_value(std::string_view text, std::size_t max_depth = kArgMaxDepth,
                                 HugeNumbers huge = HugeNumbers::Refuse);

// Back to ordinary JSON (repeated keys collapse to their last value).
Json to_json(const ArgValue& value);

// ---- records --------------------------------------------------------------
//
// A record is an object whose known members must each appear exactly once
// (members of other names are skipped), or, where allowed, an array of its
// member values in field order. Faults, the first met from the start of
// the text: "duplicate field `{}`", a field's own fault (in the order the
// members are written), "missing field `{}`" (the first in field order),
// "invalid length {}, expected struct {} with {} elements", or the
// record's own "invalid type: {}, expected struct {}". With `positions`
// each fault ends with the place it was found.

struct RecordShape {
  std::string_view name;
  std::vector<std::string_view> fields;
  bool array_form = false;
  bool positions = false;
};

// Called once for each field with its value; its error ends the reading.
using FieldReader = std::function<Result<void>(std::size_t field, const ArgValue& value)>;

Result<void> read_record(const ArgValue& value, const RecordShape& shape, const FieldReader& read);

// "invalid type: {kind found}, expected {expected}", with the place of the
// value when `positions`.
Error invalid_type(const ArgValue& found, std::string_view expected, bool positions);

}  // namespace vantaro
