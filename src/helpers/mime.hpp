// The program's one module over GMime: its start-up, the header-block
// and address-list parsing the helpers need, and the building of outgoing
// messages. Other modules reach GMime through here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "helpers/mailbox.hpp"

namespace vantaro::helpers {

// Starts GMime. Every entry point (the program, the test programs, the
// driver, the fuzz targets) calls it once before starting any thread; a
// later call does nothing.
void init();

// Parses `block` as a block of header fields and returns the decoded value
// (unfolded, RFC 2047 encoded words decoded) of the first field called
// `name`, ASCII case ignored. Nothing when the block does not parse or has
// no such field.
std::optional<std::string> decoded_header_field(std::string_view block, const char* name);

// Parses `text` as an RFC 5322 address list and returns its addresses in
// order, a group's members in place of the group. Nothing when it does not
// parse.
std::optional<std::vector<std::string>> parse_address_list(std::string_view text);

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
};

enum class BuildFault { Build, Format };

// The message as raw RFC 5322 text with CR LF line ends, ready for SMTP
// and APPEND alike: Date (now), From, To, Subject, Reply-To, Cc,
// In-Reply-To, References, a new Message-Id (a random UUID at the From
// domain), MIME-Version; a multipart/
// alternative body (text/plain, then text/html when given; both utf-8)
// inside multipart/mixed when there are attachments, each attachment with
// Content-Disposition attachment and its file name. Names and texts
// outside ASCII are RFC 2047- or RFC 2231-encoded in UTF-8, and every
// header text passes through `header_line_text`. Transfer encodings are
// GMime's best 7-bit choice, so the text holds no NUL and no 8-bit byte
// outside headers. On failure `fault` tells building from formatting.
Result<std::string> build_message(const OutgoingMessage& message, BuildFault* fault = nullptr);

// `text` fit for one header line: every run of CR and LF becomes one
// blank and NUL bytes are removed.
std::string header_line_text(std::string_view text);

// True when `text` is a media type: type "/" subtype, then parameters
// `; name=value` (a token or a quoted string), blanks allowed around them.
bool is_media_type(std::string_view text);

}  // namespace vantaro::helpers
