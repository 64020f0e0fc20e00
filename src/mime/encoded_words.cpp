// RFC 2047 encoded words in header values (declared in mime.hpp).
//
// GMime hands the header to one decoder that joins the Base64 text of
// neighbouring words before decoding it, so a word that ends in "=" padding
// cuts off everything after it. Here every word is decoded on its own and
// only the decoded bytes of neighbouring words of one charset are joined,
// so a character split between two words still comes out whole.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "mime/mime.hpp"
#include "helpers/text.hpp"

namespace vantaro::helpers {

namespace {

bool is_fws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

// One well-formed encoded word: where it ends, its charset (lower-cased,
// without an RFC 2231 language) and its decoded bytes.
struct Word {
  std::size_t end = 0;
  std::string charset;
  std::string bytes;
};

// The encoded word that starts at `pos`, if one does: "=?" charset "?"
// ("B" | "Q") "?" text "?=", with no blank, control or "?" inside the
// charset or the text, and a B text of the Base64 alphabet only.
std::optional<Word> word_at(std::string_view text, std::size_t pos) {
  if (text.compare(pos, 2, "=?") != 0) return std::nullopt;
  const std::size_t q1 = text.find('?', pos + 2);
  if (q1 == std::string_view::npos || q1 == pos + 2 || q1 + 2 >= text.size() || text[q1 + 2] != '?') {
    return std::nullopt;
  }
  const char method = ascii_lower_char(text[q1 + 1]);
  if (method != 'b' && method != 'q') return std::nullopt;
  const std::size_t q2 = text.find('?', q1 + 3);
  if (q2 == std::string_view::npos || q2 + 1 >= text.size() || text[q2 + 1] != '=') return std::nullopt;
  const std::string_view charset = text.substr(pos + 2, q1 - pos - 2);
  const std::string_view payload = text.substr(q1 + 3, q2 - q1 - 3);
  for (char c : charset) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 32 || byte >= 127) return std::nullopt;
  }
  Word word;
  word.end = q2 + 2;
  word.charset = ascii_lower(charset.substr(0, charset.find('*')));
  if (method == 'b') {
    for (char c : payload) {
      if (!is_base64_char(c)) return std::nullopt;
    }
    auto bytes = decode_mail_base64(payload);
    if (!bytes) return std::nullopt;
    word.bytes = std::move(*bytes);
    return word;
  }
  word.bytes.reserve(payload.size());
  for (std::size_t i = 0; i < payload.size(); ++i) {
    const char c = payload[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 32 || byte >= 127) return std::nullopt;
    if (c == '_') {
      word.bytes.push_back(' ');
    } else if (c == '=' && i + 2 < payload.size() && hex_digit(payload[i + 1]) >= 0 &&
               hex_digit(payload[i + 2]) >= 0) {
      word.bytes.push_back(static_cast<char>(hex_digit(payload[i + 1]) * 16 + hex_digit(payload[i + 2])));
      i += 2;
    } else {
      word.bytes.push_back(c);  // a lone "=" is kept as it stands
    }
  }
  return word;
}

// Walks `text` once: `plain(view)` gets the text between the runs of
// neighbouring encoded words, `run(decoded)` each run decoded, in order.
template <class Plain, class Run>
void walk_runs(std::string_view text, Plain&& plain, Run&& run) {
  std::size_t pos = 0;
  std::size_t copied = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find("=?", pos);
    if (start == std::string_view::npos) break;
    std::optional<Word> word = word_at(text, start);
    if (!word) {
      pos = start + 2;
      continue;
    }
    plain(text.substr(copied, start - copied));
    // The run: words with nothing but blanks and line breaks between them.
    std::string decoded;
    std::string charset = std::move(word->charset);
    std::string bytes = std::move(word->bytes);
    pos = word->end;
    while (true) {
      std::size_t next = pos;
      while (next < text.size() && is_fws(text[next])) ++next;
      std::optional<Word> following = next < text.size() ? word_at(text, next) : std::nullopt;
      if (!following) break;
      if (following->charset != charset) {
        decoded.append(charset_to_utf8(bytes, charset));
        charset = std::move(following->charset);
        bytes.clear();
      }
      bytes.append(following->bytes);
      pos = following->end;
    }
    decoded.append(charset_to_utf8(bytes, charset));
    run(std::move(decoded));
    copied = pos;
  }
  plain(text.substr(copied));
}

// Decodes every run of neighbouring encoded words in `text`, anywhere in
// it; other text is copied unchanged.
void decode_runs(std::string_view text, std::string& out) {
  walk_runs(
      text, [&out](std::string_view plain) { out.append(plain); },
      [&out](std::string decoded) { out.append(decoded); });
}

// RFC 5322 specials, which a display name can hold only inside quotes.
bool needs_quotes(std::string_view name) {
  for (char c : name) {
    if (std::strchr("()<>[]:;@\\,.\"", c) != nullptr && c != '\0') return true;
  }
  return false;
}

// `text` with every `a` and `b` (and backslash) escaped by a backslash.
std::string escaped(std::string_view text, char a, char b) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == a || c == b || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The content of the quoted string or comment that starts at `pos` (its
// escapes undone), and where it ends; an unclosed one runs to the end.
std::size_t delimited_end(std::string_view text, std::size_t pos, std::string* content) {
  const char open = text[pos];
  const char close = open == '(' ? ')' : '"';
  int depth = 1;
  std::size_t i = pos + 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      if (content) content->push_back(text[i + 1]);
      ++i;
      continue;
    }
    if (open == '(' && c == '(') {
      ++depth;
    } else if (c == close && --depth == 0) {
      return i + 1;
    }
    if (content) content->push_back(c);
  }
  return i;
}

// True when a well-formed encoded word stands in `text` outside quoted
// strings and comments.
bool has_bare_word(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '"' || text[i] == '(') {
      i = delimited_end(text, i, nullptr);
    } else if (word_at(text, i)) {
      return true;
    } else {
      ++i;
    }
  }
  return false;
}

// True when `text` holds an at sign outside quoted strings and comments.
bool holds_bare_at(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '"' || text[i] == '(') {
      i = delimited_end(text, i, nullptr);
    } else if (auto word = text[i] == '=' ? word_at(text, i) : std::nullopt) {
      i = word->end;  // a Q word's own at sign is part of the word
    } else if (text[i] == '@') {
      return true;
    } else {
      ++i;
    }
  }
  return false;
}

// One phrase of an address list (the text between its delimiters). With
// a bare encoded word, the whole phrase is the display name: decoded, and
// quoted when it then holds specials. Otherwise only words inside quoted
// strings and comments are decoded, escaped to stay inside them.
void decode_phrase(std::string_view phrase, std::string& out) {
  if (phrase.find("=?") == std::string_view::npos) {
    out.append(phrase);
    return;
  }
  const std::string_view core = trim_view(phrase);
  const auto lead = static_cast<std::size_t>(core.data() - phrase.data());
  const std::string_view trail = phrase.substr(lead + core.size());
  out.append(phrase.substr(0, lead));
  // An address without angle brackets (an at sign outside quotes and
  // comments) is no phrase: encoded words may not stand in it, so what
  // looks like one is part of the address and stays as written; only its
  // comments are decoded.
  const bool address = holds_bare_at(core);
  const bool bare = !address && has_bare_word(core);
  std::string name;
  for (std::size_t i = 0; i < core.size();) {
    const char c = core[i];
    if (address && c == '"') {
      const std::size_t end = delimited_end(core, i, nullptr);
      name.append(core.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '"' || c == '(') {
      std::string content;
      const std::size_t end = delimited_end(core, i, &content);
      std::string decoded;
      decode_runs(content, decoded);
      if (bare && c == '"') {
        name.append(decoded);
      } else if (c == '"') {
        name.append("\"").append(escaped(decoded, '"', '"')).append("\"");
      } else {
        name.append("(").append(escaped(decoded, '(', ')')).append(")");
      }
      i = end;
      continue;
    }
    std::size_t next = i;
    while (next < core.size() && core[next] != '"' && core[next] != '(') ++next;
    if (address) name.append(core.substr(i, next - i));
    else decode_runs(core.substr(i, next - i), name);
    i = next;
  }
  if (bare && needs_quotes(name)) {
    out.append("\"").append(escaped(name, '"', '"')).append("\"");
  } else {
    out.append(name);
  }
  out.append(trail);
}

}  // namespace

std::string decode_encoded_words(std::string_view text, HeaderSyntax syntax) {
  std::string out;
  out.reserve(text.size());
  if (syntax == HeaderSyntax::Unstructured) {
    decode_runs(text, out);
    return out;
  }
  // An address list: phrases between the delimiters "," ";" ":" and the
  // angle-bracketed addresses, which are copied as they stand.
  std::size_t phrase = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '(') {
      i = delimited_end(text, i, nullptr);
    } else if (auto word = c == '=' ? word_at(text, i) : std::nullopt) {
      i = word->end;  // a Q word may hold a delimiter as it stands
    } else if (c == ',' || c == ';' || c == ':' || c == '<') {
      decode_phrase(text.substr(phrase, i - phrase), out);
      std::size_t end = i + 1;
      if (c == '<') {
        const std::size_t close = text.find('>', i);
        end = close == std::string_view::npos ? text.size() : close + 1;
      }
      out.append(text.substr(i, end - i));
      i = phrase = end;
    } else {
      ++i;
    }
  }
  decode_phrase(text.substr(phrase), out);
  return out;
}

std::optional<std::string> encoded_words_as_utf8_words(std::string_view text) {
  if (text.find("=?") == std::string_view::npos) return std::nullopt;
  std::string out;
  bool rewritten = false;
  walk_runs(
      text, [&out](std::string_view plain) { out.append(plain); },
      [&out, &rewritten](const std::string& decoded) {
        // One Q word: GMime decodes a single word correctly, whatever it joins.
        static const char* digits = "0123456789ABCDEF";
        out.append("=?utf-8?q?");
        for (char c : decoded) {
          const auto byte = static_cast<unsigned char>(c);
          if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
            out.push_back(c);
          } else {
            out.push_back('=');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0xF]);
          }
        }
        out.append("?=");
        rewritten = true;
      });
  if (!rewritten) return std::nullopt;
  return out;
}

}  // namespace vantaro::helpers
