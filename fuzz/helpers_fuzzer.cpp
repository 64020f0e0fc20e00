// libFuzzer target for the shared text, header, address, URL and date
// helpers: every routine runs on the input. Besides crashes and sanitizer
// reports it checks what always holds: lossy_utf8 gives valid UTF-8 and
// leaves valid input alone, truncate_utf8 gives a prefix that ends on a
// character boundary, add_days_rfc3339 gives "" or an RFC 3339 text, the
// case mappings and trim keep valid text valid, windows_1252_to_utf8 always
// gives valid UTF-8 and without_hidden_characters gives valid UTF-8 it
// leaves alone on a second pass. The strict mailbox parser and the message
// builder run on it too: an accepted mailbox has an address that parses
// again on its own, and a message built from the valid UTF-8 input is
// always built, with CR LF line ends only and no NUL.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "helpers/dates.hpp"
#include "mime/mail_text.hpp"
#include "helpers/mailbox.hpp"
#include "mime/mime.hpp"
#include "helpers/text.hpp"

namespace {

using namespace vantaro::helpers;

void check(bool condition) {
  if (!condition) std::abort();
}

// GLib's own validator as a second opinion (it refuses NUL bytes, which
// are valid UTF-8, so it sees spaces in their place).
bool glib_valid(std::string_view text) {
  std::string copy(text);
  for (char& c : copy)
    if (c == '\0') c = ' ';
  return g_utf8_validate(copy.data(), static_cast<gssize>(copy.size()), nullptr);
}

void check_utf8_routines(std::string_view input, std::size_t max_bytes) {
  const bool valid = is_valid_utf8(input);
  check(valid == glib_valid(input));

  const std::string lossy = lossy_utf8(input);
  check(is_valid_utf8(lossy) && glib_valid(lossy));
  if (valid) check(lossy == input);

  const std::string cut = truncate_utf8(input, max_bytes);
  check(input.substr(0, cut.size()) == cut);
  if (input.size() <= max_bytes) {
    check(cut.size() == input.size());
  } else {
    check(cut.size() <= max_bytes && is_char_boundary(input, cut.size()));
    if (valid) check(cut.size() + 3 >= max_bytes);
  }

  const std::string_view trimmed = trim_view(input);
  check(trimmed.data() >= input.data() && trimmed.data() + trimmed.size() <= input.data() + input.size());
  const std::string lower = unicode_lower(input);
  const std::string upper = unicode_upper(input);
  check(ascii_lower(input).size() == input.size());
  if (valid) check(is_valid_utf8(lower) && is_valid_utf8(upper) && is_valid_utf8(trimmed));

  check(is_valid_utf8(windows_1252_to_utf8(input)));
  const std::string visible = without_hidden_characters(input);
  check(is_valid_utf8(visible) && without_hidden_characters(visible) == visible);
}

// "YYYY-MM-DDTHH:MM:SS+HH:MM" that the strict reader takes.
void check_deletion_date(const std::string& text) {
  if (text.empty()) return;
  check(text.size() == 25 && text[10] == 'T' && (text[19] == '+' || text[19] == '-'));
  check(parse_rfc3339(text).has_value());
}

void check_mailbox(std::string_view input) {
  auto mailbox = parse_mailbox(input, "to");
  if (!mailbox) {
    check(mailbox.error() == "Invalid to address: " + std::string(input));
  } else {
    check(mailbox->address.find('@') != std::string::npos);
    auto again = parse_mailbox("<" + mailbox->address + ">", "to");
    check(again && again->address == mailbox->address && again->display_name.empty());
  }
  (void)parse_mailbox_list(input, "cc");
}

void check_message(std::string_view input) {
  const std::string text(input);
  OutgoingMessage m;
  m.from = {header_line_text(text), "carol@example.test"};
  m.to = {{"", "bob@example.test"}};
  m.subject = text;
  m.in_reply_to = text;
  m.body_text = text;
  m.body_html = text;
  m.attachments = {{text, text, text}};
  // Text that is not UTF-8 may end as a formatting failure, nothing else.
  BuildFault fault = BuildFault::Build;
  auto raw = build_message(m, &fault);
  if (!raw) {
    check(!is_valid_utf8(input) && fault == BuildFault::Format);
    return;
  }
  check(raw->find('\0') == std::string::npos);
  for (std::size_t i = 0; i < raw->size(); ++i) {
    if ((*raw)[i] == '\r') check(i + 1 < raw->size() && (*raw)[i + 1] == '\n');
    if ((*raw)[i] == '\n') check(i > 0 && (*raw)[i - 1] == '\r');
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_gmime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t seed = size > 0 ? data[0] : 0;

  check_utf8_routines(input, seed % (size + 5));

  // Headers: a fixed name and the input's own first field name.
  (void)header_value(input, "Subject");
  const std::size_t colon = input.find(':');
  if (colon != std::string_view::npos && colon < 80) (void)header_value(input, input.substr(0, colon));
  (void)decode_header_value(input);
  (void)decode_html_entities(input);

  const std::string email = extract_sender_email(input);
  const std::string domain = extract_email_domain(input);
  if (input.find('@') == std::string_view::npos) check(email.empty() && domain.empty());
  (void)normalize_vendor_url(input);
  check_mailbox(input);
  // Building a message costs several times the rest; one input in eight.
  if (seed % 8 == 0) check_message(input);

  (void)parse_rfc2822(input);
  (void)parse_rfc3339(input);
  check_deletion_date(add_days_rfc3339(input, 1));
  check_deletion_date(add_days_rfc3339(input, 30));
  // Day counts from tiny to overflowing, taken from the input.
  std::int64_t days = 0;
  for (std::size_t i = 0; i < size && i < 8; ++i) days = static_cast<std::int64_t>(
                                                      (static_cast<std::uint64_t>(days) << 8) | data[i]);
  check_deletion_date(add_days_rfc3339(input, days));
  check_deletion_date(add_days_rfc3339(input, static_cast<std::int64_t>(seed) * 3000));
  return 0;
}
