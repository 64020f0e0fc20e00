// The program's one module over GMime: its start-up, the header-block
// and address-list parsing the helpers need, whole messages parsed from
// their bytes into a tree of parts, and the building of outgoing messages.
// Other modules reach GMime through here.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "helpers/mailbox.hpp"

namespace vantaro::helpers {

// Starts GMime. Every entry point (the program, the test programs, the
// driver, the fuzz targets) calls it once before starting any thread; a
// later call does nothing.
void start_gmime();

// Header bytes as UTF-8 text: valid UTF-8 as it stands; other bytes (raw
// 8-bit text of older mail) read in `charset`, the charset the message's
// text names, when it is one a header can be written in (it keeps ASCII as
// ASCII and is not UTF-8), else as windows-1252.
std::string legacy_header_text(std::string_view bytes, std::string_view charset);

// ---- Encoded words (encoded_words.cpp) ------------------------------------

// How the text around the encoded words of a header value is read.
enum class HeaderSyntax {
  Unstructured,  // Subject and the like: words decoded wherever they stand
  AddressList,   // From, To, Cc, ...: display names, quoted strings, comments
};

// AddressList for the fields that hold addresses (From, To, Cc, Bcc,
// Reply-To, Sender, their Resent- forms, ...), ASCII case ignored.
HeaderSyntax header_syntax(std::string_view field);

// The RFC 2047 encoded words of an unfolded header value decoded: each
// word's B or Q text on its own (Base64 as `decode_mail_base64` reads it),
// the bytes of neighbouring words of one charset joined before they are read
// in that charset (`charset_to_utf8`), so a character split between two
// words comes out whole, and the blanks between neighbouring words dropped.
// A malformed word stays as written. In an address list a display name
// holding an encoded word is given back quoted (and escaped) when its
// decoded text holds RFC 5322 specials, and words decoded inside quoted
// strings or comments are escaped to stay inside them.
std::string decode_encoded_words(std::string_view text, HeaderSyntax syntax = HeaderSyntax::Unstructured);

// `text` with every run of neighbouring encoded words rewritten as one
// UTF-8 Q word of the same characters; nothing when it holds no word.
std::optional<std::string> encoded_words_as_utf8_words(std::string_view text);

// Bytes in `charset` as UTF-8. The labels that mean windows-1252
// (`is_windows_1252_label`) are read as windows-1252; a missing or unknown
// charset is read as UTF-8; what is not valid UTF-8 afterwards becomes U+FFFD.
std::string charset_to_utf8(std::string_view bytes, std::string_view charset);

// Parses `text` as an RFC 5322 address list and returns its addresses in
// order, a group's members in place of the group. Nothing when it does not
// parse.
std::optional<std::vector<std::string>> parse_address_list(std::string_view text);

// ---- Parsed messages ----------------------------------------------------

// The kind of a part's Content-Disposition, from the header's first token
// (letter case ignored). A part without the header is Inline.
enum class DispositionKind { Inline, Attachment, FormData, Extension };

struct Disposition {
  DispositionKind kind = DispositionKind::Inline;
  std::string extension;  // an Extension's token, lower-cased
};

// One part of a parsed message: a handle into the tree its `MimeMessage`
// owns, valid as long as that message lives. Cheap to copy.
class MimePart {
 public:
  // "type/subtype" of the Content-Type, without parameters, as the parser
  // gives it; a part without Content-Type is text/plain.
  std::string mime_type() const;
  // A Content-Type parameter, decoded (RFC 2231 and encoded words).
  std::optional<std::string> content_type_parameter(const char* name) const;

  // The subparts in order: those of a multipart; none for every other part
  // (an attached message/rfc822 is a leaf whose body is that message).
  std::size_t subpart_count() const;
  MimePart subpart(std::size_t index) const;

  // The value of the first header called `name` (letter case ignored),
  // unfolded and RFC 2047-decoded; nothing when there is none.
  std::optional<std::string> header(const char* name) const;

  // For an attached message (a message/rfc822 leaf), the header `name` of
  // the message it holds, as `header` gives it; nothing for other parts.
  std::optional<std::string> attached_message_header(const char* name) const;

  Disposition disposition() const;
  // A Content-Disposition parameter, decoded; nothing without the header.
  std::optional<std::string> disposition_parameter(const char* name) const;

  // The body with its transfer encoding undone, as bytes. A container's
  // body (a multipart's, an attached message's) is its bytes in the source
  // as they stand, from after its header block to the line break before its
  // parent's next boundary (or the end of the source); the parser's writing
  // of it only where that cannot be found. A Base64 body is read by
  // `decode_mail_base64`.
  Result<std::string> decoded_bytes() const;
  // The length `decoded_bytes` would give, failing where it fails; Base64
  // bodies are measured without being decoded.
  Result<std::size_t> decoded_size() const;
  // The decoded bytes converted from the part's charset to UTF-8. The
  // labels that mean windows-1252 (`is_windows_1252_label`: iso-8859-1,
  // us-ascii, ...) are read as windows-1252; text without a charset is read
  // as UTF-8 when it is valid UTF-8, else as windows-1252; an unknown charset
  // is read as UTF-8; anything that is not valid UTF-8 afterwards becomes
  // U+FFFD.
  Result<std::string> decoded_text() const;

 private:
  friend class MimeMessage;
  MimePart(void* object, bool crlf, std::string_view source, void* parent)
      : object_(object), crlf_(crlf), source_(source), parent_(parent) {}
  void* object_;  // the part's GMimeObject
  bool crlf_;     // containers are written with CR LF line ends, as the source has them
  std::string_view source_;  // the bytes parsed, owned by the message
  void* parent_;             // the multipart holding the part; null for the root
};

// A message parsed from its bytes (which it copies), owning the part tree.
class MimeMessage {
 public:
  // Fails when GMime finds no message in the bytes (for example an empty
  // input, or one that does not start with a header line).
  static Result<MimeMessage> parse(std::string_view bytes);

  MimePart root() const;

 private:
  struct Tree;
  explicit MimeMessage(std::shared_ptr<Tree> tree) : tree_(std::move(tree)) {}
  std::shared_ptr<Tree> tree_;
};

// Reads Base64 text as mail carries it (RFC 2045 6.8): every byte outside
// the alphabet (line breaks, blanks, ...) is ignored, "=" closes the group
// it stands in (data after it starts a new group), and a last group without
// its padding is taken as if padded; a lone character left over carries no
// whole byte and is dropped. After the first "=", reading goes on only
// while the rest of its line and each following line hold nothing but
// alphabet characters and padding (blanks at a line's end aside), so a
// second padded run is read on and a text footer after the Base64 is not. `decoded_base64_length` gives the decoded
// length without decoding. Neither fails on any input.
Result<std::size_t> decoded_base64_length(std::string_view text);
Result<std::string> decode_mail_base64(std::string_view text);

// ---- Outgoing messages (mime_build.cpp) ---------------------------------

struct OutgoingAttachment {
  std::string filename;
  std::string mime;     // media type as given; one that does not parse is sent as text/plain
  std::string content;  // the decoded bytes
};

// The fields of one outgoing message. Bcc recipients are not part of it:
// they travel in the envelope only.
struct OutgoingMessage {
  Mailbox from;
  std::vector<Mailbox> to;
  std::optional<Mailbox> reply_to;
  std::vector<Mailbox> cc;
  std::string subject;
  std::optional<std::string> in_reply_to;  // written as given
  std::optional<std::string> references;   // written as given
  std::string body_text;
  std::optional<std::string> body_html;    // none: a text/plain part only
  std::vector<OutgoingAttachment> attachments;
  // The session sends UTF-8 headers (SMTPUTF8): domains outside ASCII are
  // written as they are rather than as punycode.
  bool smtputf8 = false;
};

enum class BuildFault { Build, Format };

// The message as raw RFC 5322 text with CR LF line ends, ready for SMTP
// and APPEND alike: Date (now), From, To, Subject, Reply-To, Cc,
// In-Reply-To, References, a new Message-Id (a random UUID at the From
// domain), MIME-Version; a multipart/
// alternative body (text/plain, then text/html when given; both utf-8)
// inside multipart/mixed when there are attachments, each attachment with
// Content-Disposition attachment and its file name. Names and texts
// outside ASCII are RFC 2047- or RFC 2231-encoded in UTF-8 (file names
// holding "=?" per RFC 2231 too), and every header text passes through
// `header_line_text`, file names through `attachment_file_name`. Address
// domains outside ASCII are punycode unless `smtputf8`. Attachments are
// Base64-encoded, so they arrive byte for byte, except attached messages
// (message/*), written 7bit or 8bit as RFC 2046 requires (one holding a NUL,
// a bare CR, a line over 998 octets or 8-bit bytes that are not UTF-8 fails
// the build with the reason); the text parts take
// GMime's best 7-bit choice. The text holds no NUL, and no 8-bit byte outside
// headers and 8bit attached messages. On failure `fault` tells building from
// formatting.
Result<std::string> build_message(const OutgoingMessage& message, BuildFault* fault = nullptr);

// A file name as an attachment's header gives it: every control character
// (C0, DEL, C1) replaced by U+FFFD, so a name never changes into another by
// losing one ("a.txt\0.exe" is not sent as "a.txt.exe").
std::string attachment_file_name(std::string_view name);

// `address` with its domain as punycode when the domain is not ASCII and
// not `smtputf8`; as given otherwise (and when the domain cannot be
// converted).
std::string header_domain(std::string_view address, bool smtputf8);

// `text` fit for one header line: every run of CR and LF becomes one
// blank and NUL bytes are removed.
std::string header_line_text(std::string_view text);

// True when `text` is a media type: type "/" subtype, then parameters
// `; name=value` (a token or a quoted string), blanks allowed around them.
bool is_media_type(std::string_view text);

}  // namespace vantaro::helpers
