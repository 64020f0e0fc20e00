/*
 * Turns the byte stream of an IMAP server into parsed responses. `feed` appends bytes; `scan`
 * moves them into line parts and separate literal strings until a line ends without announcing a
 * literal; `next` then runs the parser over both and clears them for the following response. The
 * parser is one forward cursor that takes the gathered literals in the order it meets their
 * announcements. A malformed response is used up and the reader goes on, but a passed bound sets
 * `fault_`, after which `feed` ignores its input.
 */
#include "imap_client/response.hpp"

#include <string>
#include <utility>

#include "helpers/text.hpp"

namespace vantaro::imap {

namespace {

using helpers::ascii_equal_ignore_case;
using helpers::ascii_upper;

// Unlike `std::isdigit` this depends on no locale and accepts negative `char` values.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Compares exactly, so the word must already be upper-cased.
bool is_status_word(std::string_view w) {
  return w == "OK" || w == "NO" || w == "BAD" || w == "BYE" || w == "PREAUTH";
}

// A cursor over one response. The first fault is kept as the error.
class Parser {
 public:
  // With `literals`, the line parts hold each announcement "{n}" and its
  // line end but not the n bytes: the k-th literal is taken from the list.
  explicit Parser(std::string_view s, std::vector<std::string>* literals = nullptr)
      : s_(s), literals_(literals) {}

  ParseOutcome run() {
    ParseOutcome out;
    if (parse(out.response)) {
      out.ok = true;
    } else {
      // A failed parse may have filled some fields; they are reset so that no half-read response
      // goes out.
      out.response = Response{};
      out.error = error_;
    }
    return out;
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  // A lone carriage return counts as a line end too. Text that holds one stops there, and `finish`
  // then reports the remaining data.
  bool at_line_end() const { return at_end() || s_[i_] == '\r' || s_[i_] == '\n'; }
  void skip_spaces() {
    while (!at_end() && s_[i_] == ' ') ++i_;
  }
  bool fail(const char* what) {
    // Returns false so that a caller can write `return fail(...)`. Keeping the first text
    // preserves the innermost cause while the failure passes up through nested lists.
    if (error_.empty()) error_ = what;
    return false;
  }

  // A word up to the next blank or line end.
  std::string_view word() {
    std::size_t from = i_;
    while (!at_line_end() && s_[i_] != ' ') ++i_;
    return s_.substr(from, i_ - from);
  }

  std::string_view rest_of_line() {
    std::size_t from = i_;
    while (!at_line_end()) ++i_;
    return s_.substr(from, i_ - from);
  }

  // Splits on the first word: "+" is a continuation, "*" untagged, anything else a tag. `* 3 FETCH
  // (UID 7)` gives number 3, name FETCH and one list value.
  bool parse(Response& r) {
    if (s_.empty()) return fail("empty response");
    std::string_view tag = word();
    if (tag.empty()) return fail("response without a tag");
    if (tag == "+") {
      r.kind = Response::Kind::Continuation;
      // One blank separates the plus sign from its text; further blanks belong to the text.
      if (!at_end() && s_[i_] == ' ') ++i_;
      r.text = std::string(rest_of_line());
      return finish();
    }
    r.kind = tag == "*" ? Response::Kind::Untagged : Response::Kind::Tagged;
    if (r.kind == Response::Kind::Tagged) r.tag = std::string(tag);
    if (at_end() || s_[i_] != ' ') return fail("response ends after its tag");
    ++i_;
    std::string_view first = word();
    if (first.empty()) return fail("response without a status or name");

    // Only untagged data starts with a number. After a tag, digits fall through to the status
    // check and are refused there.
    if (r.kind == Response::Kind::Untagged && is_digit(first[0])) {
      std::uint64_t n = 0;
      for (char c : first) {
        if (!is_digit(c)) return fail("malformed message number");
        n = n * 10 + static_cast<unsigned>(c - '0');
        // Checked at each digit, so `n` is below 2^32 before every multiplication and cannot
        // overflow its 64 bits.
        if (n > 0xFFFFFFFFull) return fail("message number out of range");
      }
      r.number = static_cast<std::uint32_t>(n);
      if (at_end() || s_[i_] != ' ') return fail("message number without a name");
      ++i_;
      std::string_view name = word();
      if (name.empty()) return fail("message number without a name");
      r.name = ascii_upper(name);
      return values(r.values) && finish();
    }

    std::string head = ascii_upper(first);
    if (is_status_word(head)) {
      r.status = head;
      return status_tail(r) && finish();
    }
    if (r.kind == Response::Kind::Tagged) return fail("tagged response without OK, NO or BAD");
    r.name = std::move(head);
    return values(r.values) && finish();
  }

  // "[code] text" after a status word; both parts optional.
  bool status_tail(Response& r) {
    if (!at_end() && s_[i_] == ' ') ++i_;
    if (!at_end() && s_[i_] == '[') {
      ++i_;
      std::size_t from = i_;
      // Counts nested brackets, so the code of `[A [B] C] text` is `A [B] C` and does not end at
      // the first "]".
      int depth = 1;
      while (true) {
        if (at_line_end()) return fail("unterminated response code");
        char c = s_[i_];
        if (c == '[') ++depth;
        if (c == ']' && --depth == 0) break;
        ++i_;
      }
      r.code = std::string(s_.substr(from, i_ - from));
      ++i_;
      if (!at_end() && s_[i_] == ' ') ++i_;
    }
    r.text = std::string(rest_of_line());
    return true;
  }

  bool values(std::vector<Value>& out) {
    while (true) {
      skip_spaces();
      // Blanks before the line end are accepted, and a name without values gives an empty vector.
      if (at_line_end()) return true;
      Value v;
      if (!value(v, 0)) return false;
      out.push_back(std::move(v));
    }
  }

  // The cursor must stand on a character that is neither a blank nor a line end; both callers skip
  // blanks and test for the line end first.
  bool value(Value& v, int depth) {
    char c = s_[i_];
    if (c == '(') return list(v, depth);
    if (c == ')') return fail("unbalanced ')'");
    if (c == '"') return quoted(v);
    if (c == '{' || (c == '~' && i_ + 1 < s_.size() && s_[i_ + 1] == '{')) return literal(v);
    return atom(v);
  }

  bool list(Value& v, int depth) {
    // Bounds the recursion between `value` and `list`, and with it the stack. Depth starts at 0,
    // so 100 nested lists parse and the 101st is refused.
    if (depth >= kMaxListDepth) return fail("lists nested too deeply");
    v.kind = Value::Kind::List;
    ++i_;
    while (true) {
      skip_spaces();
      if (at_line_end()) return fail("line ends inside a list");
      if (s_[i_] == ')') {
        ++i_;
        return true;
      }
      Value item;
      if (!value(item, depth + 1)) return false;
      v.items.push_back(std::move(item));
    }
  }

  bool quoted(Value& v) {
    v.kind = Value::Kind::Quoted;
    ++i_;
    while (true) {
      if (at_line_end()) return fail("unterminated quoted string");
      char c = s_[i_++];
      if (c == '"') return true;
      // The backslash is dropped and the next character kept as it is, so `"a\"b"` gives `a"b` and
      // the escaped quote does not end the string.
      if (c == '\\') {
        if (at_line_end()) return fail("unterminated quoted string");
        c = s_[i_++];
      }
      v.text.push_back(c);
    }
  }

  bool literal(Value& v) {
    v.kind = Value::Kind::Literal;
    // The tilde marks a binary literal (`~{n}`); its content is taken like that of a plain one.
    if (s_[i_] == '~') ++i_;
    ++i_;  // '{'
    std::uint64_t n = 0;
    std::size_t digits = 0;
    while (!at_end() && is_digit(s_[i_])) {
      n = n * 10 + static_cast<unsigned>(s_[i_] - '0');
      // Tested inside the loop: `n` is at most `kMaxLiteral` before the next digit, so it cannot
      // wrap.
      if (++digits > 10 || n > kMaxLiteral) return fail("literal length out of range");
      ++i_;
    }
    if (digits == 0) return fail("literal without a length");
    if (!at_end() && s_[i_] == '+') ++i_;
    if (at_end() || s_[i_] != '}') return fail("malformed literal length");
    ++i_;
    if (!at_end() && s_[i_] == '\r') ++i_;
    if (at_end() || s_[i_] != '\n') return fail("literal length not at the end of a line");
    ++i_;
    if (literals_ != nullptr) {
      // The announced length must match the gathered string, or line and literals are out of step.
      // The string is then moved, and the cursor already stands on the line part after the
      // literal.
      if (next_literal_ >= literals_->size() || (*literals_)[next_literal_].size() != n) {
        return fail("literal runs past the end of the response");
      }
      v.text = std::move((*literals_)[next_literal_++]);
      return true;
    }
    // Without a list the bytes follow in place. Subtracting from the size avoids the sum `i_ + n`,
    // which could wrap where `size_t` is 32 bits.
    if (s_.size() - i_ < n) return fail("literal runs past the end of the response");
    v.text = std::string(s_.substr(i_, static_cast<std::size_t>(n)));
    i_ += static_cast<std::size_t>(n);
    return true;
  }

  // An atom runs to a blank, a parenthesis, a quote, a brace or the line
  // end; a [section] inside it may hold blanks and parentheses
  // (BODY[HEADER.FIELDS (SUBJECT FROM)]).
  bool atom(Value& v) {
    std::size_t from = i_;
    while (!at_line_end()) {
      char c = s_[i_];
      if (c == ' ' || c == '(' || c == ')' || c == '"' || c == '{') break;
      if (c == '[') {
        int depth = 0;
        // Starts on the opening bracket, so the depth is 1 after the first pass; the loop ends
        // behind the matching "]". A suffix such as `<0>` still joins the atom.
        do {
          if (at_line_end()) return fail("unterminated '[' in an atom");
          if (s_[i_] == '[') ++depth;
          if (s_[i_] == ']') --depth;
          ++i_;
        } while (depth > 0);
        continue;
      }
      ++i_;
    }
    if (i_ == from) return fail("unexpected character");
    v.text = std::string(s_.substr(from, i_ - from));
    // Only the bare atom NIL is null; a quoted "NIL" remains a string with that text.
    v.kind = ascii_equal_ignore_case(v.text, "NIL") ? Value::Kind::Nil : Value::Kind::Atom;
    if (v.kind == Value::Kind::Nil) v.text.clear();
    return true;
  }

  // The line end closes the response; nothing may follow it.
  bool finish() {
    if (!at_end() && s_[i_] == '\r') ++i_;
    if (!at_end() && s_[i_] == '\n') ++i_;
    if (!at_end()) return fail("data after the end of the response");
    return true;
  }

  std::string_view s_;
  std::vector<std::string>* literals_;
  std::size_t next_literal_ = 0;
  std::size_t i_ = 0;
  std::string error_;
};

}  // namespace

bool Value::is_atom(std::string_view word) const {
  return kind == Kind::Atom && ascii_equal_ignore_case(text, word);
}

const std::string& Value::str() const {
  // Static, so the returned reference stays valid after this value is gone.
  static const std::string empty;
  return (kind == Kind::List || kind == Kind::Nil) ? empty : text;
}

std::string Response::code_name() const {
  // For "UIDNEXT 4392" this gives "UIDNEXT". Without a blank `sp` is npos and `substr` takes the
  // whole code, as for "READ-ONLY".
  std::size_t sp = code.find(' ');
  return ascii_upper(std::string_view(code).substr(0, sp));
}

std::string Response::code_args() const {
  std::size_t sp = code.find(' ');
  return sp == std::string::npos ? std::string() : code.substr(sp + 1);
}

ParseOutcome parse_response(std::string_view bytes) { return Parser(bytes).run(); }

void ResponseReader::feed(std::string_view bytes) {
  if (!fault_.empty()) return;  // the stream is given up
  // Drop scanned bytes once they are the larger part of the input.
  if (input_pos_ > 0 && input_pos_ * 2 >= input_.size()) {
    // Erasing shifts the unscanned rest, which is no longer than the part removed, so the copying
    // stays in proportion to the bytes received.
    input_.erase(0, input_pos_);
    input_pos_ = 0;
  }
  input_.append(bytes.data(), bytes.size());
}

std::size_t ResponseReader::buffered() const {
  std::size_t n = input_.size() - input_pos_ + line_.size();
  for (const std::string& literal : literals_) n += literal.size();
  return n;
}

bool ResponseReader::has_complete() {
  // A fault counts as waiting until `next` has reported it once.
  if (!fault_.empty()) return !fault_reported_;
  // `complete_` stops the scan while a response is waiting; scanning on would append the following
  // response to the same line parts.
  return complete_ || scan();
}

// Gives the stream up and frees what was gathered. Returns true because the fault itself is now
// something for `next` to hand out.
bool ResponseReader::refuse(std::string text) {
  fault_ = std::move(text);
  input_.clear();
  input_.shrink_to_fit();
  input_pos_ = 0;
  line_.clear();
  line_.shrink_to_fit();
  literals_.clear();
  literal_left_ = 0;
  return true;
}

// Moves the scan forward over literals and line ends until the response
// is complete, a bound is passed, or the input runs out.
bool ResponseReader::scan() {
  while (true) {
    if (literal_left_ > 0) {
      const std::size_t available = input_.size() - input_pos_;
      const std::size_t take = available < literal_left_ ? available : literal_left_;
      literals_.back().append(input_, input_pos_, take);
      input_pos_ += take;
      literal_left_ -= take;
      // The literal is still short; a later `scan` goes on here with the count that is left.
      if (literal_left_ > 0) return false;
      segment_start_ = line_.size();
    }
    const std::size_t lf = input_.find('\n', input_pos_);
    const std::size_t stop = lf == std::string::npos ? input_.size() : lf + 1;
    // Tested before appending and also for a line without its end, so an endless line is refused
    // as soon as it passes the bound.
    if (line_.size() + (stop - input_pos_) > kMaxLine) {
      return refuse("response line too long (limit " + std::to_string(kMaxLine) + " bytes)");
    }
    line_.append(input_, input_pos_, stop - input_pos_);
    input_pos_ = stop;
    // The partial line is already in `line_`, so the next search for a line feed starts at the new
    // bytes.
    if (lf == std::string::npos) return false;

    // Does the segment end in {n} or {n+}?
    std::size_t p = line_.size() - 1;  // the line feed
    if (p > segment_start_ && line_[p - 1] == '\r') --p;
    std::uint64_t length = 0;
    bool announced = false;
    // For `BODY[] {12}` and its line end, `p` stops behind the brace, `q` steps back over "12" to
    // the opening brace, and the length is 12.
    if (p > segment_start_ && line_[p - 1] == '}') {
      std::size_t q = p - 1;
      if (q > segment_start_ && line_[q - 1] == '+') --q;
      const std::size_t digits_end = q;
      while (q > segment_start_ && is_digit(line_[q - 1]) && digits_end - q < 11) --q;
      const std::size_t digits = digits_end - q;
      // `{}` or a run of 11 digits announces nothing, so the line counts as the end of the
      // response.
      if (digits > 0 && digits <= 10 && q > segment_start_ && line_[q - 1] == '{') {
        for (std::size_t k = q; k < digits_end; ++k) {
          length = length * 10 + static_cast<unsigned>(line_[k] - '0');
        }
        announced = length <= 0xFFFFFFFFull;  // IMAP numbers are 32-bit
      }
    }
    if (!announced) {
      complete_ = true;
      return true;
    }
    if (length > kMaxLiteral) {
      return refuse("literal too large: " + std::to_string(length) + " bytes (limit " +
                    std::to_string(kMaxLiteral) + ")");
    }
    literals_.emplace_back();
    // The length has passed the bound above, so this reserves at most `kMaxLiteral` bytes.
    literals_.back().reserve(static_cast<std::size_t>(length));
    literal_left_ = static_cast<std::size_t>(length);
    // Needed here for `{0}`, which never enters the literal branch at the top. It also keeps the
    // next search for an announcement from looking back past this one.
    segment_start_ = line_.size();
  }
}

std::optional<ParseOutcome> ResponseReader::next() {
  if (!has_complete()) return std::nullopt;
  if (!fault_.empty()) {
    if (fault_reported_) return std::nullopt;
    fault_reported_ = true;
    ParseOutcome out;
    out.error = fault_;
    out.fatal = true;
    return out;
  }
  // The parser only views `line_` and moves the literals out, so both may be cleared only after it
  // has run.
  ParseOutcome out = Parser(line_, &literals_).run();
  line_.clear();
  literals_.clear();
  segment_start_ = 0;
  complete_ = false;
  // A large line leaves no large buffer behind.
  if (line_.capacity() > 65536) line_.shrink_to_fit();
  return out;
}

}  // namespace vantaro::imap
