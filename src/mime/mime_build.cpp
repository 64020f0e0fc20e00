// Building outgoing messages with GMime (declared in mime.hpp).
#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "mime/gobject_ref.hpp"
#include "mime/mime.hpp"
#include "helpers/mailbox.hpp"
#include "helpers/text.hpp"

namespace vantaro::helpers {

namespace {

constexpr const char* kUtf8 = "utf-8";

bool is_wsp(char c) { return c == ' ' || c == '\t'; }

// RFC 2045 token characters: printable ASCII but blank and tspecials.
bool is_token_char(char c) {
  if (c <= 32 || c >= 127) return false;
  return std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

// Reads a token at `pos`; false when there is none.
bool read_token(std::string_view s, std::size_t& pos) {
  std::size_t start = pos;
  while (pos < s.size() && is_token_char(s[pos])) ++pos;
  return pos > start;
}

// Reads an RFC 822 quoted string at `pos` (no line breaks inside).
bool read_quoted(std::string_view s, std::size_t& pos) {
  if (pos >= s.size() || s[pos] != '"') return false;
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (++i >= s.size()) return false;
      c = static_cast<unsigned char>(s[i]);
    }
    if ((c < 32 && c != '\t') || c >= 127) return false;
  }
  return false;
}

void skip_wsp(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && is_wsp(s[pos])) ++pos;
}

// True when a CR stands anywhere but directly before an LF: such a CR
// would reach the wire bare in a 7bit or 8bit body.
bool has_bare_cr(std::string_view bytes) {
  for (std::size_t i = bytes.find('\r'); i != std::string_view::npos;
       i = bytes.find('\r', i + 1)) {
    if (i + 1 == bytes.size() || bytes[i + 1] != '\n') return true;
  }
  return false;
}

// Gives the part `bytes` as its content, to be encoded when written.
void set_content(GMimePart* part, std::string_view bytes) {
  Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  Ref<GMimeDataWrapper> content(
      g_mime_data_wrapper_new_with_stream(stream.p, GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part, content.p);
}

// Sets a text body and the transfer encoding GMime finds best for it under
// a 7-bit constraint (quoted-printable for long lines or 8-bit text, Base64
// for NUL bytes). A bare CR, which GMime would leave in a 7bit body, makes
// the part quoted-printable instead.
void set_text_content(GMimePart* part, std::string_view bytes) {
  set_content(part, bytes);
  GMimeContentEncoding encoding =
      g_mime_part_get_best_content_encoding(part, GMIME_ENCODING_CONSTRAINT_7BIT);
  if ((encoding == GMIME_CONTENT_ENCODING_DEFAULT || encoding == GMIME_CONTENT_ENCODING_7BIT ||
       encoding == GMIME_CONTENT_ENCODING_8BIT) &&
      has_bare_cr(bytes)) {
    encoding = GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
  }
  g_mime_part_set_content_encoding(part, encoding);
}

// Adds a text part of the given subtype holding `text` as UTF-8. The
// charset is set by hand: GMime's own choice would re-encode Latin text
// to ISO-8859-1.
void add_text_part(GMimeMultipart* parent, const char* subtype, std::string_view text) {
  Ref<GMimeObject> part(GMIME_OBJECT(g_mime_text_part_new_with_subtype(subtype)));
  set_text_content(GMIME_PART(part.p), text);
  g_mime_object_set_content_type_parameter(part.p, "charset", kUtf8);
  g_mime_multipart_add(parent, part.p);
}

void set_param_charset(GMimeParamList* params, const char* name) {
  if (params == nullptr) return;
  if (GMimeParam* param = g_mime_param_list_get_parameter(params, name)) {
    g_mime_param_set_charset(param, kUtf8);
  }
}

// ---- Header values as written ------------------------------------------------
//
// Subjects and address lists are written here rather than by GMime, whose
// encoded words run past 75 characters and whose lines past 78 octets for a
// long unbroken name. A value is a row of tokens, each with the blanks
// written before it; a line is folded before the token that would take it
// past 78 octets (76 on a line that holds an encoded word, RFC 2047 2), the
// first token included. Encoded words are Base64 in UTF-8, 36 bytes at most
// (cut between characters), so one fits on the first line after any name
// written here; the blank between two of them is dropped by readers
// (RFC 2047 6.2). A token that cannot fit on a line of its own is encoded:
// a run of blanks goes into the encoded words with the word after it, and
// so, in a subject or a display name, does a longer word; a word of a reply
// header (a message id) is kept as it is up to 900 octets. No line can
// then pass 998 octets.

constexpr std::size_t kLineOctets = 78;
constexpr std::size_t kWordLineChars = 76;  // a line that holds an encoded word
constexpr std::size_t kWordBytes = 36;      // 48 Base64 characters in a 60-character word
constexpr std::size_t kLongestPlain = 900;  // a longer unbroken word is always encoded

struct Token {
  std::string blanks;  // written before the text; one blank at a fold when empty
  std::string text;
  bool encoded = false;
};

// Adds `text` as encoded words, the first after `blanks`.
void add_encoded(std::vector<Token>& tokens, std::string blanks, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = std::min(text.size(), pos + kWordBytes);
    while (end < text.size() && end > pos + 1 && is_utf8_continuation(static_cast<unsigned char>(text[end]))) --end;
    GText encoded(g_base64_encode(reinterpret_cast<const guchar*>(text.data() + pos), end - pos));
    tokens.push_back(
        {pos == 0 ? std::move(blanks) : std::string(" "), std::string("=?utf-8?b?") + encoded.get() + "?=", true});
    pos = end;
  }
}

// What a word longer than a line may stay: plain up to kLongestPlain
// (message ids), or encoded so that it folds (subjects, names).
enum class LongWords { Keep, Encode };

// True when a word can be written as it stands after `blanks`: printable
// ASCII, nothing a reader would take for an encoded word, and short enough
// for the `room` a line gives it.
bool is_plain_word(std::string_view blanks, std::string_view word, LongWords long_words, std::size_t room) {
  if (word.size() > kLongestPlain || word.find("=?") != std::string_view::npos) return false;
  for (char c : word) {
    if (c < 33 || c > 126) return false;
  }
  const std::size_t line = blanks.size() + word.size();
  return line <= room || (long_words == LongWords::Keep && line <= kLongestPlain);
}

// Unstructured text (a subject): plain words as they stand, each run of
// other words (with the blanks between them) as encoded words. Blanks
// before the first word and after the last are not written. `first_room`:
// what the first line leaves for the first word, which under
// LongWords::Encode is encoded rather than folded onto a line of its own
// (a reader may keep the blank of such a fold as part of the text).
std::vector<Token> text_tokens(std::string_view text, LongWords long_words = LongWords::Encode,
                               std::size_t first_room = kLineOctets - 1) {
  std::vector<Token> tokens;
  std::string run;          // the words of an unwritten run of encoded words
  std::string run_blanks;   // the blanks before that run
  std::size_t pos = 0;
  auto flush_run = [&] {
    if (!run.empty()) add_encoded(tokens, std::move(run_blanks), run);
    run.clear();
    run_blanks.clear();
  };
  while (pos < text.size()) {
    std::size_t word = pos;
    while (word < text.size() && is_wsp(text[word])) ++word;
    std::size_t end = word;
    while (end < text.size() && !is_wsp(text[end])) ++end;
    std::string_view blanks = text.substr(pos, word - pos);
    const std::string_view piece = text.substr(word, end - word);
    pos = end;
    if (piece.empty()) break;  // trailing blanks
    const bool first = tokens.empty() && run.empty();
    if (first) blanks = {};
    // Only blanks stand between words as written (some readers turn a tab
    // there into a blank): a tab goes into encoded words, with the words on
    // both sides of it. A message id is never encoded for it.
    const bool tab = long_words == LongWords::Encode && blanks.find('\t') != std::string_view::npos;
    // The first word is written after one blank, whatever stood before it.
    if (!tab && is_plain_word(first ? std::string_view(" ") : blanks, piece, long_words,
                              first ? first_room : kLineOctets - 1)) {
      flush_run();
      tokens.push_back({std::string(blanks), std::string(piece)});
    } else if (run.empty() && tab && !tokens.empty()) {
      // The word before is plain (a run ends only at a plain word). After
      // encoded words its blanks go inside too: readers drop those between
      // two encoded words.
      Token before = std::move(tokens.back());
      tokens.pop_back();
      const bool after_words = !tokens.empty() && tokens.back().encoded;
      const std::size_t outside = after_words ? 0 : std::min<std::size_t>(before.blanks.size(), 1);
      run_blanks = before.blanks.substr(0, outside);
      if (after_words) run_blanks = " ";
      run = before.blanks.substr(outside);
      run.append(before.text).append(blanks).append(piece);
    } else if (run.empty()) {
      // One blank stays outside, as the separator the readers keep; the
      // rest goes into the words.
      run_blanks = blanks.substr(0, std::min<std::size_t>(blanks.size(), 1));
      run = blanks.substr(run_blanks.size());
      run.append(piece);
    } else {
      run.append(blanks).append(piece);
    }
  }
  flush_run();
  return tokens;
}

// RFC 5322 specials, which a display name can hold only quoted.
bool has_specials(std::string_view text) {
  return text.find_first_of("()<>[]:;@\\,.\"") != std::string_view::npos;
}

// One mailbox: the display name as atoms, a quoted string or encoded
// words, then the address in angle brackets (the address alone without a
// name). A quoted string too long for a line is written as encoded words.
void add_mailbox_tokens(std::vector<Token>& tokens, const Mailbox& mailbox, std::string blanks) {
  const std::string& name = mailbox.display_name;
  if (name.empty()) {
    tokens.push_back({std::move(blanks), mailbox.address});
    return;
  }
  bool ascii = true;
  for (char c : name) {
    if (c < 32 || c > 126) ascii = false;
  }
  const bool quoted = has_specials(name) || name.find("  ") != std::string::npos || is_wsp(name.front()) ||
                      is_wsp(name.back());
  std::string quoted_name = ascii && quoted ? quoted_string(name) : std::string();
  if (!ascii || name.find("=?") != std::string::npos || quoted_name.size() + 1 >= kLineOctets) {
    add_encoded(tokens, std::move(blanks), name);
  } else if (quoted) {
    tokens.push_back({std::move(blanks), std::move(quoted_name)});
  } else {
    std::vector<Token> words = text_tokens(name);
    if (!words.empty()) words.front().blanks = std::move(blanks);
    for (Token& word : words) tokens.push_back(std::move(word));
  }
  tokens.push_back({" ", "<" + mailbox.address + ">"});
}

std::vector<Token> address_tokens(const std::vector<Mailbox>& list) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) tokens.back().text.push_back(',');
    add_mailbox_tokens(tokens, list[i], i > 0 ? " " : "");
  }
  return tokens;
}

// The raw value GMime writes after "{name}:": the tokens, folded.
std::string folded_value(std::string_view name, const std::vector<Token>& tokens) {
  std::string out;
  std::size_t line = name.size() + 1;
  bool line_has_word = false;
  // The token before, when a fold may still be moved before it: where it
  // began in `out` and the line as it stood then.
  struct Placed {
    std::size_t at = std::string::npos;
    std::size_t line = 0;
    bool has_word = false;
  } previous;
  std::size_t fold_before = std::string::npos;  // a token that must start a line
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    const std::string blanks = i == 0 || token.blanks.empty() ? std::string(" ") : token.blanks;
    const std::size_t limit = token.encoded || line_has_word ? kWordLineChars : kLineOctets;
    const Placed here{out.size(), line, line_has_word};
    std::string_view before = blanks;  // what goes before the token on its line
    if (line > 0 && (i == fold_before || line + blanks.size() + token.text.size() > limit)) {
      // All blanks but one end the line: readers that unfold a line break
      // and the blanks after it into one blank read them all the same.
      // Where the line has no room for them, the fold goes before the
      // token before instead, when that one stands after a single blank.
      const std::size_t ending = blanks.size() - 1;
      if (ending > 0 && line + ending > (line_has_word ? kWordLineChars : kLineOctets) &&
          previous.at != std::string::npos) {
        out.resize(previous.at);
        line = previous.line;
        line_has_word = previous.has_word;
        previous = {};
        fold_before = i - 1;
        i -= 2;  // the loop steps on to the token before
        continue;
      }
      if (ending > 0 && line + ending <= (line_has_word ? kWordLineChars : kLineOctets)) {
        out.append(blanks, 0, ending);
        before = std::string_view(blanks).substr(ending);
      }
      out += '\n';
      line = 0;
      line_has_word = false;
      previous = {};
    } else {
      previous = before == " " && i > 0 ? here : Placed{};
    }
    out += before;
    out += token.text;
    line += before.size() + token.text.size();
    line_has_word = line_has_word || token.encoded;
  }
  if (out.empty()) out = " ";
  return out + "\n";
}

// Sets header `name` to the tokens as written.
void set_raw_header(GMimeObject* object, const char* name, const std::vector<Token>& tokens) {
  g_mime_object_set_header(object, name, "", nullptr);
  GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(object), name);
  g_mime_header_set_raw_value(header, folded_value(name, tokens).c_str());
}

// RFC 2231 attribute characters: printable ASCII but blank, "*", "'", "%"
// and the tspecials.
bool is_attribute_char(char c) {
  return is_token_char(c) && c != '*' && c != '\'' && c != '%';
}

// A header value of `value` (a media type, a disposition) and the
// parameters of `params` as tokens, each ending in ";" but the last, the
// parameter `rfc2231` written per RFC 2231 in UTF-8 (continued in pieces of
// at most 48 characters, never inside a character), the others as a token
// or a quoted string.
std::vector<Token> parameter_tokens(std::string_view value, GMimeParamList* params, std::string_view rfc2231) {
  std::vector<Token> tokens{{"", std::string(value)}};
  auto add = [&tokens](std::string text) {
    tokens.back().text.push_back(';');
    tokens.push_back({" ", std::move(text)});
  };
  const int count = params != nullptr ? g_mime_param_list_length(params) : 0;
  for (int i = 0; i < count; ++i) {
    GMimeParam* param = g_mime_param_list_get_parameter_at(params, i);
    const std::string name = g_mime_param_get_name(param);
    const std::string_view text = g_mime_param_get_value(param) != nullptr ? g_mime_param_get_value(param) : "";
    if (ascii_lower(name) != rfc2231) {
      std::size_t end = 0;
      add(name + "=" + (read_token(text, end) && end == text.size() ? std::string(text) : quoted_string(text)));
      continue;
    }
    static constexpr std::size_t kPiece = 48;
    static const char* digits = "0123456789ABCDEF";
    std::vector<std::string> pieces{"utf-8''"};
    for (std::size_t at = 0; at < text.size();) {
      std::size_t length = 1;
      while (at + length < text.size() && is_utf8_continuation(static_cast<unsigned char>(text[at + length]))) ++length;
      std::string encoded;
      for (char c : text.substr(at, length)) {
        if (is_attribute_char(c)) {
          encoded.push_back(c);
        } else {
          const auto byte = static_cast<unsigned char>(c);
          encoded.append({'%', digits[byte >> 4], digits[byte & 0xF]});
        }
      }
      if (pieces.back().size() + encoded.size() > kPiece) pieces.emplace_back();
      pieces.back() += encoded;
      at += length;
    }
    if (pieces.size() == 1) {
      add(name + "*=" + pieces.front());
    } else {
      for (std::size_t n = 0; n < pieces.size(); ++n) add(name + "*" + std::to_string(n) + "*=" + pieces[n]);
    }
  }
  return tokens;
}

// Sets a header whose value is written as given: GMime would parse
// In-Reply-To and References as message-id lists and drop every other
// word. Non-ASCII words are written as encoded words.
void set_verbatim_header(GMimeObject* object, const char* name, const std::string& value) {
  set_raw_header(object, name, text_tokens(value, LongWords::Keep));
}

// Why an attached message cannot be sent in 7bit or 8bit (RFC 2046 5.2.1
// allows no other encoding for message/* but binary, which needs the
// server's BINARYMIME and a chunked transfer this client does not make):
// a NUL, a CR that does not end a line, or a line over 998 octets; and
// 8-bit bytes that are not UTF-8, as the message is one UTF-8 text for SMTP
// and the Sent copy alike. Empty when it can.
std::string_view not_8bit_transferable(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return "a NUL byte";
  if (!is_valid_utf8(bytes)) return "8-bit text that is not UTF-8";
  if (has_bare_cr(bytes)) return "a carriage return that ends no line";
  std::size_t line = 0;
  for (char c : bytes) {
    line = c == '\n' ? 0 : line + 1;
    if (line > 998 + (c == '\r' ? 1 : 0)) return "a line longer than 998 octets";
  }
  return {};
}

bool is_message_type(GMimeContentType* type) {
  const char* media = g_mime_content_type_get_media_type(type);
  return media != nullptr && ascii_lower(media) == "message";
}

// Adds an attachment part: its media type (text/plain in UTF-8 when the
// given one does not parse), its content, Content-Disposition attachment and
// its file name (`attachment_file_name`).
Result<void> add_attachment_part(GMimeMultipart* parent, const OutgoingAttachment& attachment) {
  Ref<GMimeContentType> type(g_mime_content_type_parse(
      nullptr, is_media_type(attachment.mime) ? attachment.mime.c_str()
                                              : "text/plain; charset=utf-8"));
  Ref<GMimeObject> object(GMIME_OBJECT(g_mime_part_new()));
  g_mime_object_set_content_type(object.p, type.p);
  GMimePart* part = GMIME_PART(object.p);
  set_content(part, attachment.content);
  if (is_message_type(type.p)) {
    // An attached message travels as it is, 7bit or 8bit: readers take a
    // Base64 message/* part for an empty one.
    if (std::string_view why = not_8bit_transferable(attachment.content); !why.empty()) {
      return Err("the attached message '" + attachment_file_name(attachment.filename) + "' holds " +
                 std::string(why) + ", which only a binary transfer carries");
    }
    const bool ascii = std::all_of(attachment.content.begin(), attachment.content.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    g_mime_part_set_content_encoding(part, ascii ? GMIME_CONTENT_ENCODING_7BIT : GMIME_CONTENT_ENCODING_8BIT);
  } else {
    // Base64 whatever the content: a 7bit or quoted-printable part would
    // have its line ends written as CR LF, and a file with LF line ends (an
    // ASCII PDF, a script) would then arrive changed.
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  }

  Ref<GMimeContentDisposition> disposition(g_mime_content_disposition_new());
  g_mime_content_disposition_set_disposition(disposition.p, GMIME_DISPOSITION_ATTACHMENT);
  g_mime_object_set_content_disposition(object.p, disposition.p);
  const std::string filename = attachment_file_name(attachment.filename);
  g_mime_part_set_filename(part, filename.c_str());
  GMimeParamList* disposition_params =
      g_mime_content_disposition_get_parameters(g_mime_object_get_content_disposition(object.p));
  GMimeParamList* type_params = g_mime_content_type_get_parameters(g_mime_object_get_content_type(object.p));
  // Non-ASCII names are written in UTF-8 (RFC 2231), never ISO-8859-1.
  set_param_charset(disposition_params, "filename");
  set_param_charset(type_params, "name");
  if (filename.find("=?") != std::string::npos) {
    // GMime writes an ASCII value quoted, and readers decode a quoted
    // "=?...?=" as encoded words: such a name is written per RFC 2231.
    const std::string type_text = GText(g_mime_content_type_get_mime_type(type.p)).get();
    const std::vector<Token> type_tokens = parameter_tokens(type_text, type_params, "name");
    const std::vector<Token> disposition_tokens = parameter_tokens("attachment", disposition_params, "filename");
    set_raw_header(object.p, "Content-Type", type_tokens);
    set_raw_header(object.p, "Content-Disposition", disposition_tokens);
  }
  g_mime_multipart_add(parent, object.p);
  return Ok();
}

// Every line ends in CR LF, and nothing but such line ends holds CR or LF.
bool line_ends_are_crlf(std::string_view raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && (i + 1 == raw.size() || raw[i + 1] != '\n')) return false;
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) return false;
  }
  return true;
}

// A new Message-Id (without angle brackets): a random UUID at the sender's
// domain, or at "localhost" when that domain is not a plain ASCII name.
std::string new_message_id(const std::string& from_address) {
  std::string domain = from_address.substr(from_address.rfind('@') + 1);
  bool plain = !domain.empty();
  for (char c : domain) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '-' || c == '.')) {
      plain = false;
    }
  }
  GText uuid(g_uuid_string_random());
  return std::string(uuid.get()) + "@" + (plain ? domain : "localhost");
}

}  // namespace

std::string attachment_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // C1 controls (U+0080 to U+009F) are 0xC2 and a byte 0x80 to 0x9F in UTF-8.
    const bool c1 = byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || c1) {
      out += "\xEF\xBF\xBD";
      if (c1) ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

std::string header_domain(std::string_view address, bool smtputf8) {
  const std::size_t at = address.rfind('@');
  if (smtputf8 || at == std::string_view::npos) return std::string(address);
  const std::string domain(address.substr(at + 1));
  if (std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(address);
  }
  GText ascii(g_hostname_to_ascii(domain.c_str()));
  if (ascii.get() == nullptr) return std::string(address);
  return std::string(address.substr(0, at + 1)) + ascii.get();
}

std::string header_line_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_break = false;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!in_break) out += ' ';
      in_break = true;
      continue;
    }
    in_break = false;
    if (c != '\0') out += c;
  }
  return out;
}

bool is_media_type(std::string_view text) {
  std::size_t pos = 0;
  skip_wsp(text, pos);
  if (!read_token(text, pos) || pos >= text.size() || text[pos] != '/') return false;
  ++pos;
  if (!read_token(text, pos)) return false;
  skip_wsp(text, pos);
  while (pos < text.size()) {
    if (text[pos] != ';') return false;
    ++pos;
    skip_wsp(text, pos);
    if (!read_token(text, pos)) return false;
    skip_wsp(text, pos);
    if (pos >= text.size() || text[pos] != '=') return false;
    ++pos;
    skip_wsp(text, pos);
    if (!read_token(text, pos) && !read_quoted(text, pos)) return false;
    skip_wsp(text, pos);
  }
  return true;
}

Result<std::string> build_message(const OutgoingMessage& message, BuildFault* fault) {
  start_gmime();  // a no-op once a main has called it
  auto failed = [fault](BuildFault kind, std::string text) {
    if (fault != nullptr) *fault = kind;
    return Err(std::move(text));
  };
  std::unique_ptr<GMimeFormatOptions, void (*)(GMimeFormatOptions*)> options(
      g_mime_format_options_new(), g_mime_format_options_free);
  g_mime_format_options_set_newline_format(options.get(), GMIME_NEWLINE_FORMAT_DOS);

  Ref<GMimeMessage> message_ref(g_mime_message_new(TRUE));
  GMimeMessage* msg = message_ref.p;
  if (msg == nullptr) return failed(BuildFault::Build, "cannot create a message");
  GMimeObject* object = GMIME_OBJECT(msg);
  // GMime adds neither Date nor Message-Id by itself.
  std::unique_ptr<GDateTime, void (*)(GDateTime*)> now(g_date_time_new_now_local(),
                                                       g_date_time_unref);
  g_mime_message_set_date(msg, now.get());
  // Domains outside ASCII are written as punycode, as the envelope carries
  // them, unless the session sends UTF-8 headers (SMTPUTF8).
  auto in_header = [&message](std::vector<Mailbox> list) {
    for (Mailbox& mailbox : list) mailbox.address = header_domain(mailbox.address, message.smtputf8);
    return list;
  };
  set_raw_header(object, "From", address_tokens(in_header({message.from})));
  set_raw_header(object, "To", address_tokens(in_header(message.to)));
  set_raw_header(object, "Subject",
                 text_tokens(header_line_text(message.subject), LongWords::Encode,
                             kLineOctets - std::string_view("Subject:").size()));
  if (message.reply_to) set_raw_header(object, "Reply-To", address_tokens(in_header({*message.reply_to})));
  if (!message.cc.empty()) set_raw_header(object, "Cc", address_tokens(in_header(message.cc)));
  if (message.in_reply_to) set_verbatim_header(object, "In-Reply-To", header_line_text(*message.in_reply_to));
  if (message.references) set_verbatim_header(object, "References", header_line_text(*message.references));
  g_mime_message_set_message_id(msg, new_message_id(header_domain(message.from.address, false)).c_str());

  // The body: always multipart/alternative, inside multipart/mixed when
  // there are attachments.
  Ref<GMimeMultipart> alternative(g_mime_multipart_new_with_subtype("alternative"));
  add_text_part(alternative.p, "plain", message.body_text);
  if (message.body_html) add_text_part(alternative.p, "html", *message.body_html);
  if (message.attachments.empty()) {
    g_mime_message_set_mime_part(msg, GMIME_OBJECT(alternative.p));
  } else {
    Ref<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    g_mime_multipart_add(mixed.p, GMIME_OBJECT(alternative.p));
    for (const OutgoingAttachment& attachment : message.attachments) {
      if (auto added = add_attachment_part(mixed.p, attachment); !added) {
        return failed(BuildFault::Build, added.error());
      }
    }
    g_mime_message_set_mime_part(msg, GMIME_OBJECT(mixed.p));
  }

  Ref<GMimeStream> stream(g_mime_stream_mem_new());
  if (g_mime_object_write_to_stream(object, options.get(), stream.p) < 0) {
    return failed(BuildFault::Build, "cannot write the message");
  }
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.p));
  std::string raw(reinterpret_cast<const char*>(bytes->data), bytes->len);
  if (!is_valid_utf8(raw)) return failed(BuildFault::Format, "the message is not valid UTF-8");
  // What the SMTP data and the APPEND literal need: no NUL, no bare CR or LF.
  if (raw.find('\0') != std::string::npos) {
    return failed(BuildFault::Format, "the message holds a NUL byte");
  }
  if (!line_ends_are_crlf(raw)) {
    return failed(BuildFault::Format, "the message holds a line break other than CR LF");
  }
  return raw;
}

}  // namespace vantaro::helpers
