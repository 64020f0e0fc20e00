// The IMAP response reader, kept apart from the session so it can be tested
// and fuzzed without sockets. Bytes from the server go in as they arrive
// (in pieces of any size); complete responses come out, one at a time:
// a line plus every literal {n} / {n+} that it announces.
//
// Uses only the standard library and the inline ASCII helpers of
// helpers/text.hpp, so the fuzz build compiles it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro::imap {

// One parsed value of a data response.
struct Value {
  enum class Kind { Atom, Quoted, Literal, Nil, List };

  Kind kind = Kind::Atom;
  std::string text;          // atom text, or the content of a quoted string or literal
  std::vector<Value> items;  // the members of a list

  bool is_list() const { return kind == Kind::List; }
  bool is_nil() const { return kind == Kind::Nil; }
  bool is_string() const { return kind == Kind::Quoted || kind == Kind::Literal; }
  // An atom equal to `word`, ASCII letter case ignored.
  bool is_atom(std::string_view word) const;
  // Text of an atom or string; NIL and lists give empty text.
  const std::string& str() const;
};

struct Response {
  enum class Kind { Untagged, Tagged, Continuation };

  Kind kind = Kind::Untagged;
  std::string tag;  // tagged responses only
  // Status responses (OK, NO, BAD, BYE, PREAUTH): the status upper-cased,
  // the response code between [ ] without the brackets, and the text.
  std::string status;
  std::string code;
  std::string text;
  // Data responses: "* 3 FETCH (...)" has number 3 and name "FETCH";
  // "* LIST (...) "/" INBOX" has name "LIST". Names are upper-cased.
  std::optional<std::uint32_t> number;
  std::string name;
  std::vector<Value> values;

  bool is_status() const { return !status.empty(); }
  // The first word of the response code, upper-cased ("CAPABILITY", "UIDNEXT").
  std::string code_name() const;
  // What follows the first word of the response code.
  std::string code_args() const;
};

// Parses one complete response (the bytes `ResponseReader` frames, with
// their final line end). The error text says what was malformed.
struct ParseOutcome {
  bool ok = false;
  Response response;
  std::string error;
  // The stream went past a bound (a literal or a line too long): the
  // reader cannot stay in step and hands out nothing more.
  bool fatal = false;
};
ParseOutcome parse_response(std::string_view bytes);

// The largest literal a server may send; a longer one is refused as soon
// as it is announced, before any of its bytes is read.
inline constexpr std::uint64_t kMaxLiteral = 256ull * 1024 * 1024;
// The most bytes one response may carry outside its literals.
inline constexpr std::size_t kMaxLine = 1024 * 1024;

// Frames responses out of the byte stream. A response ends at the line end
// that is not followed by a literal; a line whose last token is {n} or
// {n+} carries n more bytes before the response goes on.
//
// Each literal is gathered in a string of its own, reserved once at its
// announced length, and handed to the parsed value without a copy, so a
// response of one large literal costs that literal's size and little more.
// A literal announced longer than `kMaxLiteral`, or line parts longer
// than `kMaxLine`, end the stream: the reader reports it once (ok false,
// fatal) and hands out nothing more.
class ResponseReader {
 public:
  void feed(std::string_view bytes);

  // The next complete response, parsed: nullopt while more bytes are
  // needed. A malformed response is consumed and reported as an outcome
  // with ok false, so the reader stays in step with the stream.
  std::optional<ParseOutcome> next();

  // True when a complete response (or a fault past a bound) is waiting.
  bool has_complete();
  // Bytes received but not yet handed out.
  std::size_t buffered() const;

 private:
  bool scan();
  bool refuse(std::string text);

  std::string input_;              // bytes fed and not yet scanned start at input_pos_
  std::size_t input_pos_ = 0;
  std::string line_;               // the line parts of the response being framed
  std::size_t segment_start_ = 0;  // start in line_ of the part after the last literal
  std::vector<std::string> literals_;
  std::size_t literal_left_ = 0;
  bool complete_ = false;
  std::string fault_;              // the bound that was passed, once it was
  bool fault_reported_ = false;
};
// Lists nested deeper than this are refused rather than followed.
inline constexpr int kMaxListDepth = 100;

}  // namespace vantaro::imap
