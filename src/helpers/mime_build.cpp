// Building outgoing messages with GMime (declared in mime.hpp).
#include <gmime/gmime.h>

#include <cstring>
#include <memory>
#include <utility>

#include "helpers/gobject_ref.hpp"
#include "helpers/mime.hpp"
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

// Adds an attachment part: its media type (text/plain in UTF-8 when the
// given one does not parse), its content Base64-encoded, Content-Disposition
// attachment and its file name.
void add_attachment_part(GMimeMultipart* parent, const OutgoingAttachment& attachment) {
  Ref<GMimeContentType> type(g_mime_content_type_parse(
      nullptr, is_media_type(attachment.mime) ? attachment.mime.c_str()
                                              : "text/plain; charset=utf-8"));
  Ref<GMimeObject> object(GMIME_OBJECT(g_mime_part_new()));
  g_mime_object_set_content_type(object.p, type.p);
  GMimePart* part = GMIME_PART(object.p);
  // Always Base64, whatever the content: a 7bit or quoted-printable part
  // would have its line ends written as CR LF, and a file with LF line ends
  // (an ASCII PDF, a script) would then arrive changed.
  set_content(part, attachment.content);
  g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);

  Ref<GMimeContentDisposition> disposition(g_mime_content_disposition_new());
  g_mime_content_disposition_set_disposition(disposition.p, GMIME_DISPOSITION_ATTACHMENT);
  g_mime_object_set_content_disposition(object.p, disposition.p);
  const std::string filename = header_line_text(attachment.filename);
  g_mime_part_set_filename(part, filename.c_str());
  // Non-ASCII names are written in UTF-8 (RFC 2231), never ISO-8859-1.
  set_param_charset(g_mime_content_disposition_get_parameters(
                        g_mime_object_get_content_disposition(object.p)),
                    "filename");
  set_param_charset(g_mime_content_type_get_parameters(g_mime_object_get_content_type(object.p)),
                    "name");
  g_mime_multipart_add(parent, object.p);
}

void add_address(InternetAddressList* list, const Mailbox& mailbox) {
  Ref<InternetAddress> address(
      internet_address_mailbox_new(mailbox.display_name.c_str(), mailbox.address.c_str()));
  internet_address_set_charset(address.p, kUtf8);
  internet_address_list_add(list, address.p);
}

// Folds a header value at its blanks so that lines stay near 78
// characters; a word longer than a line is never broken.
std::string fold_value(std::string_view name, std::string_view value) {
  std::string out;
  std::size_t line = name.size() + 2;
  std::size_t pos = 0;
  while (pos < value.size()) {
    std::size_t word_start = pos;
    while (word_start < value.size() && is_wsp(value[word_start])) ++word_start;
    std::size_t word_end = word_start;
    while (word_end < value.size() && !is_wsp(value[word_end])) ++word_end;
    std::string_view piece = value.substr(pos, word_end - pos);
    if (pos > 0 && line + piece.size() > 78) {
      out += '\n';
      line = 0;
    }
    out.append(piece);
    line += piece.size();
    pos = word_end;
  }
  return out;
}

// Sets a header whose value is written as given: GMime would parse
// In-Reply-To and References as message-id lists and drop every other
// word. Non-ASCII text is RFC 2047-encoded.
void set_verbatim_header(GMimeObject* object, GMimeFormatOptions* options, const char* name,
                         const std::string& value) {
  std::string text = value;
  for (char c : value) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      GText encoded(g_mime_utils_header_encode_text(options, value.c_str(), kUtf8));
      text = encoded.get();
      break;
    }
  }
  g_mime_object_set_header(object, name, "", nullptr);
  GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(object), name);
  const std::string raw = " " + fold_value(name, text) + "\n";
  g_mime_header_set_raw_value(header, raw.c_str());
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
  init();  // a no-op once a main has called it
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
  add_address(g_mime_message_get_from(msg), message.from);
  for (const Mailbox& to : message.to) {
    add_address(g_mime_message_get_addresses(msg, GMIME_ADDRESS_TYPE_TO), to);
  }
  g_mime_message_set_subject(msg, header_line_text(message.subject).c_str(), kUtf8);
  if (message.reply_to) {
    add_address(g_mime_message_get_reply_to(msg), *message.reply_to);
  }
  for (const Mailbox& cc : message.cc) {
    add_address(g_mime_message_get_addresses(msg, GMIME_ADDRESS_TYPE_CC), cc);
  }
  if (message.in_reply_to) {
    set_verbatim_header(object, options.get(), "In-Reply-To",
                        header_line_text(*message.in_reply_to));
  }
  if (message.references) {
    set_verbatim_header(object, options.get(), "References",
                        header_line_text(*message.references));
  }
  g_mime_message_set_message_id(msg, new_message_id(message.from.address).c_str());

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
      add_attachment_part(mixed.p, attachment);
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
