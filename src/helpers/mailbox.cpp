#include "helpers/mailbox.hpp"

#include <optional>

#include "helpers/text.hpp"

namespace vantaro::helpers {

namespace {

bool is_wsp(char c) { return c == ' ' || c == '\t'; }

bool is_non_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// atext of RFC 5322, with the bytes of UTF-8 characters (RFC 6532).
bool is_atext(char c) {
  if (is_non_ascii(c)) return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '/': case '=': case '?': case '^': case '_': case '`': case '{':
    case '|': case '}': case '~':
      return true;
    default:
      return false;
  }
}

// Printable ASCII but the double quote and the backslash, or UTF-8.
bool is_qtext(char c) {
  return is_non_ascii(c) || (c >= 33 && c <= 126 && c != '"' && c != '\\');
}

// Printable ASCII but the brackets and the backslash, or UTF-8.
bool is_dtext(char c) {
  return is_non_ascii(c) || (c >= 33 && c <= 126 && c != '[' && c != ']' && c != '\\');
}

bool is_vchar(char c) { return c >= 33 && c <= 126; }

// A recursive-descent reader over the whole text; each rule either
// consumes what it read or leaves the position where it was.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  bool at_end() const { return pos_ == s_.size(); }
  bool peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

  bool take(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }

  void skip_wsp() {
    while (pos_ < s_.size() && is_wsp(s_[pos_])) ++pos_;
  }

  // 1*atext, as a view into the text.
  std::optional<std::string_view> atom() {
    std::size_t start = pos_;
    while (pos_ < s_.size() && is_atext(s_[pos_])) ++pos_;
    if (pos_ == start) return std::nullopt;
    return s_.substr(start, pos_ - start);
  }

  // 1*atext *("." 1*atext)
  std::optional<std::string_view> dot_atom_text() {
    std::size_t start = pos_;
    if (!atom()) return std::nullopt;
    while (peek('.')) {
      ++pos_;
      if (!atom()) {
        pos_ = start;
        return std::nullopt;
      }
    }
    return s_.substr(start, pos_ - start);
  }

  // A quoted string: gives its text as written (with the quotes) and its
  // decoded content.
  bool quoted_string(std::string_view* raw, std::string* content) {
    std::size_t start = pos_;
    if (!take('"')) return false;
    std::string out;
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        if (raw) *raw = s_.substr(start, pos_ - start);
        if (content) *content = std::move(out);
        return true;
      }
      if (c == '\\') {
        if (pos_ + 1 < s_.size() && (is_vchar(s_[pos_ + 1]) || is_wsp(s_[pos_ + 1]))) {
          out += s_[pos_ + 1];
          pos_ += 2;
          continue;
        }
        break;
      }
      if (!is_qtext(c) && !is_wsp(c)) break;
      out += c;
      ++pos_;
    }
    pos_ = start;
    return false;
  }

  // "[" *dtext "]"
  std::optional<std::string_view> domain_literal() {
    std::size_t start = pos_;
    if (!take('[')) return std::nullopt;
    while (pos_ < s_.size() && is_dtext(s_[pos_])) ++pos_;
    if (!take(']')) {
      pos_ = start;
      return std::nullopt;
    }
    return s_.substr(start, pos_ - start);
  }

  // local-part "@" domain, blanks allowed around both parts. Gives the
  // address without the blanks.
  std::optional<std::string> addr_spec() {
    std::size_t start = pos_;
    skip_wsp();
    std::string address;
    std::string_view local;
    if (auto dot = dot_atom_text()) {
      local = *dot;
    } else if (!quoted_string(&local, nullptr)) {
      pos_ = start;
      return std::nullopt;
    }
    skip_wsp();
    if (!take('@')) {
      pos_ = start;
      return std::nullopt;
    }
    skip_wsp();
    auto domain = dot_atom_text();
    if (!domain) domain = domain_literal();
    if (!domain) {
      pos_ = start;
      return std::nullopt;
    }
    skip_wsp();
    address.reserve(local.size() + 1 + domain->size());
    address.append(local).append(1, '@').append(*domain);
    return address;
  }

  // "<" addr-spec ">"
  std::optional<std::string> angle_addr() {
    std::size_t start = pos_;
    if (!take('<')) return std::nullopt;
    auto address = addr_spec();
    if (!address || !take('>')) {
      pos_ = start;
      return std::nullopt;
    }
    return address;
  }

  // A display name: one quoted string, or words (atoms, and full stops
  // after the first word) separated by blanks, joined by single blanks.
  std::optional<std::string> display_name() {
    std::string content;
    if (quoted_string(nullptr, &content)) return content;
    auto first = atom();
    if (!first) return std::nullopt;
    std::string name(*first);
    while (true) {
      std::size_t before = pos_;
      skip_wsp();
      bool blank = pos_ != before;
      if (peek('.')) {
        ++pos_;
        // A full stop keeps to the word before it unless blanks part them.
        name += blank ? " ." : ".";
        continue;
      }
      auto word = atom();
      if (!word) {
        pos_ = before;
        break;
      }
      // Words after a full stop written without a blank stay joined ("Q.Public").
      if (blank || name.back() != '.') name += ' ';
      name.append(*word);
    }
    return name;
  }

  void rewind(std::size_t pos) { pos_ = pos; }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

std::optional<Mailbox> read_mailbox(std::string_view text) {
  // Line breaks, other control characters and broken UTF-8 never pass.
  if (!is_valid_utf8(text)) return std::nullopt;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 32 && c != '\t') || u == 127) return std::nullopt;
  }

  Reader r(text);
  // A bare address.
  if (auto address = r.addr_spec(); address && r.at_end()) {
    return Mailbox{std::string(), std::move(*address)};
  }
  r.rewind(0);
  // [display-name] "<" addr-spec ">"
  r.skip_wsp();
  std::string name;
  if (!r.peek('<')) {
    auto display = r.display_name();
    if (!display) return std::nullopt;
    name = std::move(*display);
    r.skip_wsp();
  }
  auto address = r.angle_addr();
  if (!address) return std::nullopt;
  r.skip_wsp();
  if (!r.at_end()) return std::nullopt;
  return Mailbox{std::move(name), std::move(*address)};
}

std::string invalid(std::string_view kind, std::string_view text) {
  std::string out = "Invalid ";
  out.append(kind).append(" address: ").append(text);
  return out;
}

}  // namespace

Result<Mailbox> parse_mailbox(std::string_view text, std::string_view kind) {
  auto mailbox = read_mailbox(text);
  if (!mailbox) return Err(invalid(kind, text));
  return std::move(*mailbox);
}

Result<std::vector<Mailbox>> parse_mailbox_list(std::string_view text, std::string_view kind) {
  std::vector<Mailbox> out;
  auto take = [&](std::string_view piece) -> Result<void> {
    piece = trim_view(piece);
    if (piece.empty()) return Ok();
    auto mailbox = parse_mailbox(piece, kind);
    if (!mailbox) return Err(mailbox.failure());
    out.push_back(std::move(*mailbox));
    return Ok();
  };
  bool quoted = false;
  int comment = 0;
  bool angle = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((quoted || comment > 0) && c == '\\') {
      ++i;  // an escaped character stands for itself
    } else if (quoted) {
      quoted = c != '"';
    } else if (comment > 0) {
      comment += c == '(' ? 1 : c == ')' ? -1 : 0;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '(') {
      comment = 1;
    } else if (c == '<') {
      angle = true;
    } else if (c == '>') {
      angle = false;
    } else if (c == ',' && !angle) {
      if (auto taken = take(text.substr(start, i - start)); !taken) return Err(taken.failure());
      start = i + 1;
    }
  }
  if (start < text.size()) {
    if (auto taken = take(text.substr(start)); !taken) return Err(taken.failure());
  }
  return out;
}

std::string quoted_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace vantaro::helpers
