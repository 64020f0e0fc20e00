/*
 * Parses JSON text into an ArgValue tree that remembers where its keys and values ended, and
 * checks such trees against the field list of a record. The parser goes down the text recursively
 * with one shared read position; a failing step stores its message with that position and returns
 * false, and each caller passes the false up until run() turns it into the result's error.
 * Repeated keys stay in the tree, which lets read_record() refuse a field given twice. The
 * positions kept in the tree let record errors point into the text long after parsing is over.
 */
#include "base/json_reader.hpp"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/utf8.hpp"

namespace vantaro {

std::string position_suffix(TextPosition at) {
  return " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

// The search runs backwards so that a repeated key gives its last value. The pointer leads into
// `members` and is valid only while the tree is neither changed nor destroyed.
const ArgValue* ArgValue::last_member(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

const char* ArgValue::kind_name() const {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Integer:
    case Kind::Unsigned: return "integer";
    case Kind::Float: return "floating point";
    case Kind::String: return "string";
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "null";
}

// The parser stores non-negative integers as Unsigned, so ordinary positive numbers take the
// second branch: 9223372036854775807 fits, 9223372036854775808 does not. A Float is refused even
// when it is whole, such as 3.0. On false, `*out` is left untouched.
bool ArgValue::as_i64(std::int64_t* out) const {
  if (kind == Kind::Integer) {
    *out = integer;
    return true;
  }
  if (kind == Kind::Unsigned &&
      unsigned_ <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    *out = static_cast<std::int64_t>(unsigned_);
    return true;
  }
  return false;
}

namespace {

// A number with a fraction or an exponent, read the same way whatever the
// process's locale says a decimal point is.
double read_double(std::string_view text) {
  // Made once, on the first call, and kept for the life of the process.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // The view is a slice of the request with no terminating zero, which strtod_l needs; hence the
  // copy.
  const std::string copy(text);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects a code point that is no surrogate and at most 0x10FFFF; escape() ensures both. For
// example 0x20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Recursive descent over the text, one byte at a time, keeping the line
// and column of the read position.
class Parser {
 public:
  Parser(std::string_view text, std::size_t max_depth, HugeNumbers huge)
      : s_(text), max_depth_(max_depth), huge_(huge) {}

  Result<ArgValue> run() {
    ArgValue root;
    skip_ws();
    if (!value(root, 0)) return Err(std::move(error_));
    skip_ws();
    if (!at_end()) {
      advance();
      fail("trailing characters");
      return Err(std::move(error_));
    }
    return root;
  }

 private:
  std::string_view s_;
  std::size_t max_depth_;
  HugeNumbers huge_;
  std::size_t i_ = 0;
  std::uint32_t line_ = 1;
  // Index of the current line's first byte. The column is the distance from it to `i_`, so it
  // counts the bytes consumed on the line, not characters, and is 0 right after a line feed.
  std::size_t line_start_ = 0;
  std::string error_;

  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }
  TextPosition here() const { return {line_, static_cast<std::uint32_t>(i_ - line_start_)}; }
  // Must not be called at the end of the text, as it reads the current byte. Whatever may step
  // over a line feed has to go through here, or later positions would be wrong.
  void advance() {
    if (s_[i_] == '\n') {
      ++line_;
      line_start_ = i_ + 1;
    }
    ++i_;
  }
  // Returns false so that callers can write `return fail(...)`. They must return at once: a second
  // call would overwrite the first message.
  bool fail(const std::string& what) {
    error_ = what + position_suffix(here());
    return false;
  }
  // Consumes the offending byte (when there is one) so the position names it.
  bool fail_at_byte(const std::string& what, const char* at_eof) {
    if (at_end()) return fail(at_eof);
    advance();
    return fail(what);
  }

  void skip_ws() {
    while (!at_end()) {
      const char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      advance();
    }
  }

  // `depth` is the number of containers around this value, 0 for the root.
  bool value(ArgValue& out, std::size_t depth) {
    if (at_end()) return fail("EOF while parsing a value");
    const char c = peek();
    bool ok = false;
    switch (c) {
      case '{': ok = object(out, depth); break;
      case '[': ok = array(out, depth); break;
      case '"':
        out.kind = ArgValue::Kind::String;
        ok = string(out.text);
        break;
      case 't': ok = literal("true", out, ArgValue::Kind::Boolean, true); break;
      case 'f': ok = literal("false", out, ArgValue::Kind::Boolean, false); break;
      case 'n': ok = literal("null", out, ArgValue::Kind::Null, false); break;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          ok = number(out);
        } else {
          advance();
          return fail("expected value");
        }
    }
    // The position just past the value, after the closing quote or bracket; read_record() and
    // invalid_type() report it.
    if (ok) out.end = here();
    return ok;
  }

  // Each byte is consumed before it is compared, so a mismatch is reported at the wrong byte
  // itself. What follows the word is left to the caller: "truex" reads as true, and run() then
  // refuses the x.
  bool literal(std::string_view word, ArgValue& out, ArgValue::Kind kind, bool flag) {
    for (char expected : word) {
      if (at_end()) return fail("EOF while parsing a value");
      const char got = peek();
      advance();
      if (got != expected) return fail("expected ident");
    }
    out.kind = kind;
    out.boolean = flag;
    return true;
  }

  bool digit_here() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

  bool number(ArgValue& out) {
    const std::size_t start = i_;
    const bool negative = peek() == '-';
    if (negative) advance();
    if (at_end()) return fail("EOF while parsing a value");
    // A leading zero stands alone: for "012" this reads 0 and leaves "12", which the caller
    // refuses as it is neither a separator nor the end.
    if (peek() == '0') {
      advance();
    } else if (digit_here()) {
      while (digit_here()) advance();
    } else {
      return fail_at_byte("invalid number", "EOF while parsing a value");
    }
    bool integral = true;
    if (!at_end() && peek() == '.') {
      advance();
      if (!digit_here()) return fail_at_byte("invalid number", "EOF while parsing a value");
      while (digit_here()) advance();
      integral = false;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      advance();
      if (!at_end() && (peek() == '+' || peek() == '-')) advance();
      if (!digit_here()) return fail_at_byte("invalid number", "EOF while parsing a value");
      while (digit_here()) advance();
      integral = false;
    }
    const std::string_view text = s_.substr(start, i_ - start);
    if (integral) {
      // Magnitude in 64 bits; an integer beyond them is read as a float.
      std::uint64_t magnitude = 0;
      bool overflow = false;
      for (char d : text.substr(negative ? 1 : 0)) {
        const auto digit = static_cast<std::uint64_t>(d - '0');
        // Tests before multiplying, so the arithmetic itself cannot wrap. With magnitude
        // 1844674407370955161 a next digit of 5 gives exactly the 64-bit maximum and passes; a 6
        // lowers the limit to ...160 and counts as overflow.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
          overflow = true;
          break;
        }
        magnitude = magnitude * 10 + digit;
      }
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (!overflow && !negative) {
        out.kind = ArgValue::Kind::Unsigned;
        out.unsigned_ = magnitude;
        return true;
      }
      // The magnitude 2^63 belongs to the lowest int64 value and has no positive int64
      // counterpart, so it cannot be negated like the others. One further, -9223372036854775809,
      // falls through to Float. "-0" becomes Integer 0.
      if (!overflow && magnitude <= kMinMagnitude) {
        out.kind = ArgValue::Kind::Integer;
        out.integer = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                 : -static_cast<std::int64_t>(magnitude);
        return true;
      }
    }
    out.kind = ArgValue::Kind::Float;
    out.floating = read_double(text);
    // JSON has no infinity: a number too large for a double is refused.
    if (std::isinf(out.floating) && huge_ == HugeNumbers::Refuse) return fail("number out of range");
    return true;
  }

  // Reads exactly four digits, each shifting the earlier ones up by four bits: "00e9" gives 0xE9.
  bool hex4(std::uint32_t* cp) {
    *cp = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return fail("EOF while parsing a string");
      const int d = hex_digit(peek());
      advance();
      if (d < 0) return fail("invalid escape");
      *cp = (*cp << 4) | static_cast<std::uint32_t>(d);
    }
    return true;
  }

  // Starts after the backslash, which string() has already consumed, and appends the decoded
  // character to `out`.
  bool escape(std::string& out) {
    if (at_end()) return fail("EOF while parsing a string");
    const char e = peek();
    advance();
    switch (e) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return fail("invalid escape");
    }
    std::uint32_t cp = 0;
    if (!hex4(&cp)) return false;
    // Code points above 0xFFFF are written as two escapes, leading surrogate first. A trailing one
    // met here has no partner, and encoding it alone would give invalid UTF-8.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (at_end()) return fail("EOF while parsing a string");
      if (peek() != '\\') return fail("lone leading surrogate in hex escape");
      advance();
      if (at_end()) return fail("EOF while parsing a string");
      if (peek() != 'u') return fail_at_byte("lone leading surrogate in hex escape", "");
      advance();
      std::uint32_t low = 0;
      if (!hex4(&low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // highest pair gives 0x10FFFF.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  // Serves both values and object keys, appending to `out`. Raw control bytes, line feeds
  // included, are refused and must be escaped.
  bool string(std::string& out) {
    advance();  // the opening quote
    while (true) {
      // The plain run up to the next quote, backslash, control or
      // non-ASCII byte, copied at once.
      const std::size_t run = i_;
      while (!at_end()) {
        const auto c = static_cast<unsigned char>(peek());
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++i_;  // no line feed in a run
      }
      out.append(s_.data() + run, i_ - run);
      if (at_end()) return fail("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        advance();
        return true;
      }
      if (c == '\\') {
        advance();
        if (!escape(out)) return false;
      } else if (c < 0x20) {
        advance();
        return fail("control character (\\u0000-\\u001F) found while parsing a string");
      } else {
        const std::size_t len = utf8_sequence_length(s_, i_);
        if (len == 0) {
          advance();
          return fail("invalid UTF-8 in string");
        }
        out.append(s_.data() + i_, len);
        // Moves past the whole sequence without advance(): none of its bytes is a line feed. The
        // column grows by its length in bytes.
        i_ += len;
      }
    }
  }

  bool open_container(std::size_t depth) {
    advance();  // the bracket
    // Limits the recursion, and so the stack used by hostile or broken nesting. With a limit of 2,
    // "[[]]" passes and "[[[" fails at its third bracket.
    if (depth >= max_depth_) return fail("nesting deeper than " + std::to_string(max_depth_) + " levels");
    skip_ws();
    return true;
  }

  bool array(ArgValue& out, std::size_t depth) {
    out.kind = ArgValue::Kind::Array;
    if (!open_container(depth)) return false;
    if (!at_end() && peek() == ']') {
      advance();
      return true;
    }
    while (true) {
      // The element is parsed in place. The reference stays valid because the nested call grows
      // only the element's own vectors, never this one.
      out.items.emplace_back();
      if (!value(out.items.back(), depth + 1)) return false;
      skip_ws();
      if (at_end()) return fail("EOF while parsing a list");
      const char c = peek();
      advance();
      if (c == ']') return true;
      if (c != ',') return fail("expected `,` or `]`");
      skip_ws();
      // Checked here to give "[1,]" its own message; otherwise value() would report the bracket as
      // "expected value".
      if (!at_end() && peek() == ']') {
        advance();
        return fail("trailing comma");
      }
    }
  }

  bool object(ArgValue& out, std::size_t depth) {
    out.kind = ArgValue::Kind::Object;
    if (!open_container(depth)) return false;
    if (!at_end() && peek() == '}') {
      advance();
      return true;
    }
    while (true) {
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != '"') {
        // Tells {"a":1,} from a key that is not a string, as in {1:2}.
        const bool comma_before_close = peek() == '}' && !out.members.empty();
        advance();
        return fail(comma_before_close ? "trailing comma" : "key must be a string");
      }
      out.members.emplace_back();
      // Added without looking for an earlier member of the same name, so duplicates reach
      // read_record() in the order they were written.
      ArgMember& member = out.members.back();
      if (!string(member.key)) return false;
      // Just past the key's closing quote, before any space or colon; a duplicate field is
      // reported here.
      member.key_end = here();
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != ':') {
        advance();
        return fail("expected `:`");
      }
      advance();
      skip_ws();
      if (!value(member.value, depth + 1)) return false;
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      const char c = peek();
      advance();
      if (c == '}') return true;
      if (c != ',') return fail("expected `,` or `}`");
      skip_ws();
    }
  }
};

}  // namespace

// The tree owns copies of its strings, so `text` need only last for the call. Error texts are
// fixed wording with a position or the depth limit, so they quote nothing from the input.
Result<ArgValue> parse_arg_value(std::string_view text, std::size_t max_depth, HugeNumbers huge) {
  return Parser(text, max_depth, huge).run();
}

Json to_json(const ArgValue& value) {
  switch (value.kind) {
    case ArgValue::Kind::Null: return nullptr;
    case ArgValue::Kind::Boolean: return value.boolean;
    case ArgValue::Kind::Integer: return value.integer;
    case ArgValue::Kind::Unsigned: return value.unsigned_;
    case ArgValue::Kind::Float: return value.floating;
    case ArgValue::Kind::String: return value.text;
    case ArgValue::Kind::Array: {
      // Starts as an array, not as the default null, so an empty list stays [].
      Json out = Json::array();
      for (const auto& item : value.items) out.push_back(to_json(item));
      return out;
    }
    case ArgValue::Kind::Object: {
      Json out = Json::object();
      // A repeated key keeps its first place and takes its last value.
      for (const auto& member : value.members) out[member.key] = to_json(member.value);
      return out;
    }
  }
  return nullptr;
}

// ---- records --------------------------------------------------------------

Error invalid_type(const ArgValue& found, std::string_view expected, bool positions) {
  std::string text = std::string("invalid type: ") + found.kind_name() + ", expected " +
                     std::string(expected);
  // `found.end` lies after the value, so the column given is that of its last byte.
  if (positions) text += position_suffix(found.end);
  return Err(std::move(text));
}

// Takes an object, matched by name, or, where the shape allows it, an array, matched by position.
// `read` gets the field's index in `shape.fields` and its value, and its first error ends the
// pass. Fields read before an error have already been handed over, so a caller must not use a
// half-filled record.
Result<void> read_record(const ArgValue& v, const RecordShape& shape, const FieldReader& read) {
  const std::size_t n = shape.fields.size();
  auto at = [&](TextPosition p) { return shape.positions ? position_suffix(p) : std::string(); };
  if (v.kind == ArgValue::Kind::Object) {
    std::vector<bool> seen(n, false);
    for (const auto& member : v.members) {
      // A member that matches no field falls out of this loop and is ignored.
      for (std::size_t i = 0; i < n; ++i) {
        if (member.key != shape.fields[i]) continue;
        // Tested before `read`, so the second value is never handed over.
        if (seen[i]) return Err("duplicate field `" + member.key + "`" + at(member.key_end));
        seen[i] = true;
        auto r = read(i, member.value);
        if (!r) return r;
        break;
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      // Runs after all members were read: a bad or repeated field is reported ahead of a missing
      // one, and of several missing fields the first in shape order is named.
      if (!seen[i]) return Err("missing field `" + std::string(shape.fields[i]) + "`" + at(v.end));
    }
    return Ok();
  }
  if (v.kind == ArgValue::Kind::Array && shape.array_form) {
    // Positions are the only link to the fields here, so a shorter or longer array is refused
    // before anything is read.
    if (v.items.size() != n) {
      return Err("invalid length " + std::to_string(v.items.size()) + ", expected struct " +
                 std::string(shape.name) + " with " + std::to_string(n) + " elements" + at(v.end));
    }
    for (std::size_t i = 0; i < n; ++i) {
      auto r = read(i, v.items[i]);
      if (!r) return r;
    }
    return Ok();
  }
  return invalid_type(v, "struct " + std::string(shape.name), shape.positions);
}

}  // namespace vantaro
