// libFuzzer target for the message decoding steps, the attachment listing
// and the part lookup, with GMime and PCRE2: the input is a message source.
// Besides crashes and sanitizer reports it checks what always holds: the
// bodies shown are valid UTF-8, has_html goes with a non-empty HTML body,
// every part's path finds a part again (and only the listed paths' parts
// are listed), a part's decoded size agrees with its decoded bytes, the
// Base64 checker agrees with the decoder, and the header-list fields are
// taken without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mail/attachments.hpp"
#include "mail/message_decoding.hpp"
#include "mime/mime.hpp"
#include "helpers/text.hpp"

namespace {

using namespace vantaro;
using namespace vantaro::mail;

void check(bool condition) {
  if (!condition) std::abort();
}

// Every part of the tree with its path, as a download would address it.
void walk(const helpers::MimePart& root, const helpers::MimePart& part, const std::string& path, int& budget) {
  if (--budget < 0) return;
  auto found = mail::find_part_by_index(root, "", path);
  check(found.has_value());
  check(found->mime_type() == part.mime_type() && found->subpart_count() == part.subpart_count());
  auto bytes = part.decoded_bytes();
  auto size = part.decoded_size();
  check(static_cast<bool>(bytes) == static_cast<bool>(size));
  if (bytes && size) check(bytes->size() == *size);
  auto text = part.decoded_text();
  check(static_cast<bool>(text) == static_cast<bool>(bytes));
  if (text) check(helpers::is_valid_utf8(*text));
  for (std::size_t i = 0; i < part.subpart_count(); ++i) walk(root, part.subpart(i), mail::child_path(path, i + 1), budget);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  helpers::start_gmime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const mail::DecodedMessage m = mail::decode_message(input);
  check(helpers::is_valid_utf8(m.text_body) && helpers::is_valid_utf8(m.html_body));
  check(m.has_html == !m.html_body.empty());
  auto parsed = helpers::MimeMessage::parse(input);
  // An empty text is only left when there is no HTML, and the source parses
  // (its text parts are all blank) or has no body rest.
  if (m.text_body.empty()) {
    check(!m.has_html && (static_cast<bool>(parsed) || mail::split_source(input).body_rest.empty()));
  }
  if (!parsed) {
    check(m.attachments.empty() && !m.has_html);
  } else {
    const helpers::MimePart root = parsed->root();
    int budget = 2000;
    walk(root, root, "", budget);
    for (const mail::AttachmentInfo& a : m.attachments) {
      auto part = mail::find_part_by_index(root, "", a.part_index);
      check(part.has_value() && part->subpart_count() == 0);
      auto bytes = part->decoded_bytes();
      check(a.size_bytes == (bytes ? static_cast<std::int64_t>(bytes->size()) : 0));
    }
    // Paths that no part has.
    for (const char* stray : {"0", "1.0", "01", ".1", "1.", "1..1"}) check(!mail::find_part_by_index(root, "", stray));
  }

  auto length = helpers::decoded_base64_length(input);
  auto decoded = helpers::decode_mail_base64(input);
  check(static_cast<bool>(length) == static_cast<bool>(decoded));
  if (length && decoded) check(*length == decoded->size());

  (void)mail::extract_listed_fields(helpers::lossy_utf8(input));
  return 0;
}
