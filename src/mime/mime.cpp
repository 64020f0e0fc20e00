#include "mime/mime.hpp"

#include <gmime/gmime.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "mime/gobject_ref.hpp"
#include "mime/mail_text.hpp"
#include "helpers/text.hpp"

namespace vantaro::helpers {

namespace {

void collect_addresses(InternetAddressList* list, std::vector<std::string>& out) {
  const int count = internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
      const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
      out.emplace_back(addr != nullptr ? addr : "");
    } else if (INTERNET_ADDRESS_IS_GROUP(address)) {
      InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
      if (members != nullptr) collect_addresses(members, out);
    }
  }
}

// ---- Base64 as mail carries it --------------------------------------------

constexpr std::uint8_t kIgnored = 0xFF;
constexpr std::uint8_t kPad = 0xFE;

constexpr std::array<std::uint8_t, 256> base64_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kIgnored;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
  t['='] = kPad;
  return t;
}
constexpr std::array<std::uint8_t, 256> kBase64 = base64_table();

// True when the line from `pos` to its line feed (or the end) holds only
// alphabet characters and padding, blanks and a CR at its end aside.
bool is_base64_line(std::string_view text, std::size_t pos) {
  std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  while (end > pos && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  for (std::size_t i = pos; i < end; ++i) {
    if (kBase64[static_cast<unsigned char>(text[i])] == kIgnored) return false;
  }
  return true;
}

// Walks the text once, handing every decoded byte to `sink`: bytes outside
// the alphabet are skipped, "=" or the end closes a group of two or three
// characters, and a group of one carries no whole byte. Once padding has
// closed a group, the text goes on being read only while what follows,
// line by line, is Base64 (another padded run); the first other line (a
// footer a list appended) ends it.
template <class Sink>
void walk_base64(std::string_view text, Sink&& sink) {
  std::uint32_t bits = 0;
  int held = 0;
  bool padded = false;
  auto close_group = [&] {
    if (held == 2) {
      sink(static_cast<char>((bits >> 4) & 0xFF));
    } else if (held == 3) {
      sink(static_cast<char>((bits >> 10) & 0xFF));
      sink(static_cast<char>((bits >> 2) & 0xFF));
    }
    bits = 0;
    held = 0;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const std::uint8_t v = kBase64[static_cast<unsigned char>(c)];
    if (v < 64) {
      bits = (bits << 6) | v;
      if (++held == 4) {
        sink(static_cast<char>((bits >> 16) & 0xFF));
        sink(static_cast<char>((bits >> 8) & 0xFF));
        sink(static_cast<char>(bits & 0xFF));
        bits = 0;
        held = 0;
      }
    } else if (v == kPad) {
      close_group();
      // The rest of the padding's own line is held to the same test.
      if (!padded) {
        padded = true;
        if (!is_base64_line(text, i + 1)) break;
      }
    } else if (c == '\n' && padded && !is_base64_line(text, i + 1)) {
      break;
    }
  }
  close_group();
}

// ---- Streams and charsets ----------------------------------------------------

// The bytes of a stream GMime made over the parsed source: a view into the
// source's buffer when the stream is a slice of it, else a copy.
std::string_view stream_bytes(GMimeStream* stream, std::string& copy) {
  if (GMIME_IS_STREAM_MEM(stream)) {
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    if (array != nullptr) {
      const gint64 size = static_cast<gint64>(array->len);
      const gint64 begin = std::min(std::max<gint64>(stream->bound_start, 0), size);
      const gint64 end = stream->bound_end < 0 ? size : std::min(stream->bound_end, size);
      if (end <= begin) return {};
      return std::string_view(reinterpret_cast<const char*>(array->data) + begin,
                              static_cast<std::size_t>(end - begin));
    }
  }
  copy.clear();
  g_mime_stream_reset(stream);
  char buffer[65536];
  while (true) {
    const gssize n = g_mime_stream_read(stream, buffer, sizeof buffer);
    if (n <= 0) break;
    copy.append(buffer, static_cast<std::size_t>(n));
  }
  return copy;
}

std::string take_mem_stream(GMimeStream* mem) {
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
  if (array == nullptr || array->len == 0) return {};
  return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

std::string to_utf8(std::string_view bytes, std::string_view charset) {
  const std::string name = ascii_lower(trim_view(charset));
  // Latin-1 and ASCII labels mean windows-1252, as browsers read them; iconv
  // would turn 0x80 to 0x9F into C1 controls or refuse them.
  if (is_windows_1252_label(name)) return windows_1252_to_utf8(bytes);
  if (name.empty() || name == "utf-8" || name == "utf8") return lossy_utf8(bytes);
  iconv_t cd = g_mime_iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return lossy_utf8(bytes);
  std::string out(bytes.size() * 2 + 16, '\0');
  std::size_t used = 0;
  auto room = [&](std::size_t need) {
    if (out.size() - used < need) out.resize(std::max(out.size() * 2, used + need));
  };
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  // An undecodable byte becomes U+FFFD and the conversion goes on after it.
  while (in_left > 0) {
    char* dst = out.data() + used;
    std::size_t dst_left = out.size() - used;
    const std::size_t rc = g_mime_iconv(cd, &in, &in_left, &dst, &dst_left);
    const int error = errno;
    used = out.size() - dst_left;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    room(3);
    out.replace(used, 3, "\xEF\xBF\xBD");
    used += 3;
    if (error != EILSEQ) break;  // EINVAL: a sequence cut off at the end
    ++in;
    --in_left;
  }
  // Whatever closes a shift state.
  while (true) {
    room(16);
    char* dst = out.data() + used;
    std::size_t dst_left = out.size() - used;
    const std::size_t rc = g_mime_iconv(cd, nullptr, nullptr, &dst, &dst_left);
    const int error = errno;
    used = out.size() - dst_left;
    if (rc != static_cast<std::size_t>(-1) || error != E2BIG) break;
    out.resize(out.size() * 2);
  }
  g_mime_iconv_close(cd);
  out.resize(used);
  return lossy_utf8(out);
}

// ---- Windows-1252 in parameters ---------------------------------------------
//
// GMime hands the charset of an extended parameter (RFC 2231) to iconv as
// it stands, so iso-8859-1 would give C1 controls for 0x80 to 0x9F and
// us-ascii would refuse them. Such values are rewritten in UTF-8 before
// GMime decodes them; encoded words are decoded by `decode_encoded_words`.

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" read as the byte; anything else kept.
std::string unescape_percent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// `escape` and the byte in two upper-case hex digits.
std::string hex_escape(unsigned char byte, char escape) {
  static const char* digits = "0123456789ABCDEF";
  return {escape, digits[byte >> 4], digits[byte & 0xF]};
}

// Characters an extended parameter value may carry unescaped.
bool is_plain_value_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != 0 && std::strchr("!#$&+-.^_`|~", c) != nullptr);
}

// Percent-encoded windows-1252 bytes as percent-encoded UTF-8.
std::string windows_1252_value_as_utf8(std::string_view value) {
  std::string out;
  for (char c : windows_1252_to_utf8(unescape_percent(value))) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_plain_value_char(byte)) {
      out.push_back(c);
    } else {
      out.append(hex_escape(byte, '%'));
    }
  }
  return out;
}

// The pieces of a parameter list between semicolons outside quotes.
std::vector<std::string_view> split_parameters(std::string_view text) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (quoted && text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && text[i] == ';') {
      pieces.push_back(text.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  pieces.push_back(text.substr(begin));
  return pieces;
}

// A Content-Type or Content-Disposition value with its extended parameters
// (RFC 2231) in a windows-1252 charset rewritten in UTF-8, the sections of
// one parameter after the first included; nothing when it has none.
std::optional<std::string> windows_1252_parameters_as_utf8(std::string_view text) {
  if (text.find("*=") == std::string_view::npos) return std::nullopt;
  std::vector<std::string> names;  // parameters whose first section named such a charset
  std::string out;
  bool changed = false;
  bool first = true;
  for (std::string_view piece : split_parameters(text)) {
    if (!first) out.push_back(';');
    first = false;
    const std::size_t eq = piece.find('=');
    const std::string_view name = trim_view(piece.substr(0, eq == std::string_view::npos ? 0 : eq));
    if (eq == std::string_view::npos || name.empty() || name.back() != '*') {
      out.append(piece);
      continue;
    }
    const std::size_t star = name.find('*');
    const std::string base = ascii_lower(name.substr(0, star));
    const std::string_view section = name.substr(star + 1, name.size() - star - 2);
    const std::string_view whole = piece.substr(eq + 1);
    const std::string_view value = trim_view(whole);
    const std::size_t value_at = eq + 1 + static_cast<std::size_t>(value.data() - whole.data());
    std::string_view rest = value;
    std::string head;
    if (section.empty() || section == "0") {
      const std::size_t q1 = value.find('\'');
      const std::size_t q2 = q1 == std::string_view::npos ? q1 : value.find('\'', q1 + 1);
      if (q2 == std::string_view::npos || !is_windows_1252_label(value.substr(0, q1))) {
        out.append(piece);
        continue;
      }
      names.push_back(base);
      head = "utf-8" + std::string(value.substr(q1, q2 + 1 - q1));
      rest = value.substr(q2 + 1);
    } else if (std::find(names.begin(), names.end(), base) == names.end()) {
      out.append(piece);
      continue;
    }
    out.append(piece.substr(0, value_at));
    out.append(head).append(windows_1252_value_as_utf8(rest));
    out.append(piece.substr(value_at + value.size()));
    changed = true;
  }
  if (!changed) return std::nullopt;
  return out;
}

// The object's first header called `name` (letter case ignored), if any.
GMimeHeader* first_header(GMimeObject* object, const char* name) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  return headers != nullptr ? g_mime_header_list_get_header(headers, name) : nullptr;
}

// A header's value unfolded and decoded. A value with encoded words is
// decoded here, word by word (`decode_encoded_words`); any other is GMime's.
std::string decoded_value(GMimeHeader* header) {
  const char* raw = g_mime_header_get_raw_value(header);
  if (raw != nullptr && std::strstr(raw, "=?") != nullptr) {
    // Unfolding removes the line breaks and keeps the blanks after them.
    std::string unfolded;
    for (const char* p = raw; *p != '\0'; ++p) {
      if (*p != '\r' && *p != '\n') unfolded.push_back(*p);
    }
    const char* name = g_mime_header_get_name(header);
    return decode_encoded_words(trim_view(lossy_utf8(unfolded)), header_syntax(name != nullptr ? name : ""));
  }
  const char* value = g_mime_header_get_value(header);
  return value != nullptr ? value : "";
}

// The raw value of a parameter header with its encoded words rewritten as
// single UTF-8 words (GMime joins the Base64 text of neighbouring words) and
// its windows-1252 extended values in UTF-8; nothing when it needs neither.
std::optional<std::string> windows_1252_parameter_header(GMimeObject* object, const char* name) {
  GMimeHeader* header = first_header(object, name);
  const char* raw = header != nullptr ? g_mime_header_get_raw_value(header) : nullptr;
  if (raw == nullptr) return std::nullopt;
  std::optional<std::string> words = encoded_words_as_utf8_words(raw);
  std::optional<std::string> values = windows_1252_parameters_as_utf8(words ? *words : raw);
  return values ? values : words;
}

}  // namespace

HeaderSyntax header_syntax(std::string_view field) {
  static constexpr std::string_view kAddressFields[] = {
      "from", "to", "cc", "bcc", "reply-to", "sender", "resent-from", "resent-to", "resent-cc", "resent-bcc",
      "resent-sender", "return-receipt-to", "disposition-notification-to"};
  const std::string lowered = ascii_lower(trim_view(field));
  for (std::string_view name : kAddressFields) {
    if (lowered == name) return HeaderSyntax::AddressList;
  }
  return HeaderSyntax::Unstructured;
}

void start_gmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

namespace {

// True when iconv knows `name` and reads printable ASCII as ASCII, as a
// charset that header text can be written in does (UTF-16 or UTF-7 do not).
bool keeps_ascii(const std::string& name) {
  iconv_t cd = g_mime_iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  g_mime_iconv_close(cd);
  std::string probe;
  for (char c = 0x20; c < 0x7F; ++c) probe.push_back(c);
  return to_utf8(probe, name) == probe;
}

}  // namespace

std::string legacy_header_text(std::string_view bytes, std::string_view charset) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  start_gmime();
  const std::string name = ascii_lower(trim_view(charset));
  if (!name.empty() && name != "utf-8" && name != "utf8" && !is_windows_1252_label(name) && keeps_ascii(name)) {
    return to_utf8(bytes, name);
  }
  return windows_1252_to_utf8(bytes);
}

std::optional<std::vector<std::string>> parse_address_list(std::string_view text) {
  start_gmime();
  const std::string terminated(text);
  Ref<InternetAddressList> list(internet_address_list_parse(nullptr, terminated.c_str()));
  if (list.p == nullptr) return std::nullopt;
  std::vector<std::string> out;
  collect_addresses(list.p, out);
  return out;
}

// ---- Parsed messages ----------------------------------------------------

namespace {

GMimeObject* object_of(void* p) { return static_cast<GMimeObject*>(p); }

// A GLib-allocated text taken into a std::string.
std::string take_gchar(char* text) {
  std::string out(text != nullptr ? text : "");
  g_free(text);
  return out;
}

std::optional<std::string> opt_text(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// The body of a container (or an attached message) as GMime writes it,
// with the line ends of the source.
std::string written_content(GMimeObject* object, bool crlf) {
  GMimeFormatOptions* options = g_mime_format_options_new();
  g_mime_format_options_set_newline_format(options, crlf ? GMIME_NEWLINE_FORMAT_DOS : GMIME_NEWLINE_FORMAT_UNIX);
  Ref<GMimeStream> mem(g_mime_stream_mem_new());
  g_mime_object_write_content_to_stream(object, options, mem.p);
  g_mime_format_options_free(options);
  return take_mem_stream(mem.p);
}

bool passes_through(GMimeContentEncoding encoding) {
  return encoding == GMIME_CONTENT_ENCODING_DEFAULT || encoding == GMIME_CONTENT_ENCODING_7BIT ||
         encoding == GMIME_CONTENT_ENCODING_8BIT || encoding == GMIME_CONTENT_ENCODING_BINARY;
}

// True when a boundary delimiter line of `delimiter` ("--" and the
// boundary) starts at `at`: after it only "--" (the close), blanks and the
// line's end.
bool delimiter_line_at(std::string_view source, std::size_t at, std::string_view delimiter) {
  std::size_t i = at + delimiter.size();
  if (source.compare(i, 2, "--") == 0) i += 2;
  while (i < source.size() && (source[i] == ' ' || source[i] == '\t')) ++i;
  return i == source.size() || source[i] == '\n' || (source[i] == '\r' && (i + 1 == source.size() || source[i + 1] == '\n'));
}

// The body of a container (a multipart or an attached message) as it stands
// in the source: from after its header block (found from the offset of its
// first header) to the line break before the next boundary delimiter of its
// parent multipart, or to the end of the source for the root. Nothing when
// that cannot be found (a part without headers, a body in a transfer
// encoding other than an identity one).
std::optional<std::string> bytes_as_written(GMimeObject* object, GMimeObject* parent, std::string_view source) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  if (source.empty() || headers == nullptr || g_mime_header_list_get_count(headers) == 0) return std::nullopt;
  if (const char* encoding = g_mime_object_get_header(object, "Content-Transfer-Encoding")) {
    if (!passes_through(g_mime_content_encoding_from_string(encoding))) return std::nullopt;
  }
  const gint64 start = g_mime_header_get_offset(g_mime_header_list_get_header_at(headers, 0));
  if (start < 0 || static_cast<std::uint64_t>(start) >= source.size()) return std::nullopt;
  const auto from = static_cast<std::size_t>(start);
  std::size_t end = source.size();
  if (parent != nullptr && GMIME_IS_MULTIPART(parent)) {
    const char* boundary = g_mime_multipart_get_boundary(GMIME_MULTIPART(parent));
    if (boundary == nullptr) return std::nullopt;
    const std::string delimiter = std::string("--") + boundary;
    std::size_t hit = source.find(delimiter, from);
    while (hit != std::string_view::npos &&
           !(hit > 0 && source[hit - 1] == '\n' && delimiter_line_at(source, hit, delimiter))) {
      hit = source.find(delimiter, hit + 1);
    }
    if (hit != std::string_view::npos) {
      end = hit - 1;
      if (end > from && source[end - 1] == '\r') --end;
    }
  }
  // The header block ends at its first empty line; one that runs up to
  // the delimiter leaves the body empty.
  const std::string_view part = source.substr(from, end - from);
  const HeaderSplit split = split_header_block(part);
  if (split.body_rest.empty()) return std::string();
  return std::string(split.body_rest);
}

}  // namespace

struct MimeMessage::Tree {
  GMimeStream* stream = nullptr;
  GMimeObject* root = nullptr;       // the top-level part
  GMimeMessage* message = nullptr;   // the message around it, when parsed as one
  bool crlf = false;
  ~Tree() {
    if (root != nullptr) g_object_unref(root);
    if (message != nullptr) g_object_unref(message);
    if (stream != nullptr) g_object_unref(stream);
  }
};

Result<MimeMessage> MimeMessage::parse(std::string_view bytes) {
  start_gmime();
  auto tree = std::make_shared<Tree>();
  tree->crlf = bytes.find("\r\n") != std::string_view::npos;
  tree->stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
  // The top-level part is parsed as a part of its own: a message object
  // would decode its Subject and parse its address lists on the way, at
  // dozens of bytes of memory per byte of a long value, for fields read
  // elsewhere. Only a source that does not parse so (one that starts with
  // a mailbox's "From " line) is parsed as a whole message.
  {
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(tree->stream));
    g_mime_parser_set_format(parser.p, GMIME_FORMAT_MESSAGE);
    tree->root = g_mime_parser_construct_part(parser.p, nullptr);
  }
  if (tree->root == nullptr) {
    g_mime_stream_reset(tree->stream);
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(tree->stream));
    g_mime_parser_set_format(parser.p, GMIME_FORMAT_MESSAGE);
    tree->message = g_mime_parser_construct_message(parser.p, nullptr);
    if (tree->message == nullptr) return Err("no message headers found");
    GMimeObject* part = g_mime_message_get_mime_part(tree->message);
    if (part == nullptr) return Err("message has no body part");
    tree->root = GMIME_OBJECT(g_object_ref(part));
  }
  return MimeMessage(std::move(tree));
}

MimePart MimeMessage::root() const {
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(tree_->stream));
  const std::string_view source = array != nullptr && array->len > 0
                                      ? std::string_view(reinterpret_cast<const char*>(array->data), array->len)
                                      : std::string_view();
  return MimePart(tree_->root, tree_->crlf, source, nullptr);
}

std::string MimePart::mime_type() const {
  GMimeContentType* type = g_mime_object_get_content_type(object_of(object_));
  if (type == nullptr) return "text/plain";
  return take_gchar(g_mime_content_type_get_mime_type(type));
}

std::optional<std::string> MimePart::content_type_parameter(const char* name) const {
  GMimeObject* object = object_of(object_);
  GMimeContentType* type = g_mime_object_get_content_type(object);
  if (type == nullptr) return std::nullopt;
  if (auto rewritten = windows_1252_parameter_header(object, "Content-Type")) {
    Ref<GMimeContentType> reparsed(g_mime_content_type_parse(nullptr, rewritten->c_str()));
    return opt_text(g_mime_content_type_get_parameter(reparsed.p, name));
  }
  return opt_text(g_mime_content_type_get_parameter(type, name));
}

std::size_t MimePart::subpart_count() const {
  GMimeObject* object = object_of(object_);
  if (!GMIME_IS_MULTIPART(object)) return 0;
  const int count = g_mime_multipart_get_count(GMIME_MULTIPART(object));
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

MimePart MimePart::subpart(std::size_t index) const {
  return MimePart(g_mime_multipart_get_part(GMIME_MULTIPART(object_of(object_)), static_cast<int>(index)), crlf_,
                  source_, object_);
}

std::optional<std::string> MimePart::header(const char* name) const {
  GMimeHeader* header = first_header(object_of(object_), name);
  if (header == nullptr) return std::nullopt;
  return decoded_value(header);
}

std::optional<std::string> MimePart::attached_message_header(const char* name) const {
  GMimeObject* object = object_of(object_);
  if (!GMIME_IS_MESSAGE_PART(object)) return std::nullopt;
  GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
  if (message == nullptr) return std::nullopt;
  GMimeHeader* header = first_header(GMIME_OBJECT(message), name);
  if (header == nullptr) return std::nullopt;
  return decoded_value(header);
}

Disposition MimePart::disposition() const {
  GMimeObject* object = object_of(object_);
  if (g_mime_object_get_header(object, "Content-Disposition") == nullptr) return {};
  GMimeContentDisposition* cd = g_mime_object_get_content_disposition(object);
  const char* value = cd != nullptr ? g_mime_content_disposition_get_disposition(cd) : nullptr;
  std::string token = ascii_lower(trim_view(value != nullptr ? value : ""));
  if (token == "inline") return {DispositionKind::Inline, {}};
  if (token == "attachment") return {DispositionKind::Attachment, {}};
  if (token == "form-data") return {DispositionKind::FormData, {}};
  return {DispositionKind::Extension, std::move(token)};
}

std::optional<std::string> MimePart::disposition_parameter(const char* name) const {
  GMimeObject* object = object_of(object_);
  if (g_mime_object_get_header(object, "Content-Disposition") == nullptr) return std::nullopt;
  GMimeContentDisposition* cd = g_mime_object_get_content_disposition(object);
  if (cd == nullptr) return std::nullopt;
  if (auto rewritten = windows_1252_parameter_header(object, "Content-Disposition")) {
    Ref<GMimeContentDisposition> reparsed(g_mime_content_disposition_parse(nullptr, rewritten->c_str()));
    return opt_text(g_mime_content_disposition_get_parameter(reparsed.p, name));
  }
  return opt_text(g_mime_content_disposition_get_parameter(cd, name));
}

Result<std::string> MimePart::decoded_bytes() const {
  GMimeObject* object = object_of(object_);
  if (!GMIME_IS_PART(object)) {
    if (auto exact = bytes_as_written(object, object_of(parent_), source_)) return std::move(*exact);
    return written_content(object, crlf_);
  }
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
  if (content == nullptr) return std::string();
  const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
  std::string copy;
  if (encoding == GMIME_CONTENT_ENCODING_BASE64) {
    return decode_mail_base64(stream_bytes(g_mime_data_wrapper_get_stream(content), copy));
  }
  if (passes_through(encoding)) {
    const std::string_view raw = stream_bytes(g_mime_data_wrapper_get_stream(content), copy);
    return copy.empty() ? std::string(raw) : std::move(copy);
  }
  Ref<GMimeStream> mem(g_mime_stream_mem_new());
  if (g_mime_data_wrapper_write_to_stream(content, mem.p) < 0) return Err("the body could not be decoded");
  return take_mem_stream(mem.p);
}

Result<std::size_t> MimePart::decoded_size() const {
  GMimeObject* object = object_of(object_);
  if (GMIME_IS_PART(object)) {
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
    if (content == nullptr) return std::size_t{0};
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    std::string copy;
    if (encoding == GMIME_CONTENT_ENCODING_BASE64) {
      return decoded_base64_length(stream_bytes(g_mime_data_wrapper_get_stream(content), copy));
    }
    if (passes_through(encoding)) return stream_bytes(g_mime_data_wrapper_get_stream(content), copy).size();
  }
  auto bytes = decoded_bytes();
  if (!bytes) return std::move(bytes).take_error();
  return bytes->size();
}

Result<std::string> MimePart::decoded_text() const {
  auto bytes = decoded_bytes();
  if (!bytes) return bytes;
  const std::string charset = content_type_parameter("charset").value_or(std::string());
  // Text without a label is read as its headers are: UTF-8 when it is,
  // else windows-1252.
  if (helpers::is_blank(charset) && !is_valid_utf8(*bytes)) return windows_1252_to_utf8(*bytes);
  return to_utf8(*bytes, charset);
}

// ---- Base64 ---------------------------------------------------------------

Result<std::size_t> decoded_base64_length(std::string_view text) {
  std::size_t length = 0;
  walk_base64(text, [&length](char) { ++length; });
  return length;
}

Result<std::string> decode_mail_base64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  walk_base64(text, [&out](char c) { out.push_back(c); });
  return out;
}

std::string charset_to_utf8(std::string_view bytes, std::string_view charset) { return to_utf8(bytes, charset); }

}  // namespace vantaro::helpers
