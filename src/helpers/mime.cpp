/*
 * Reads single header fields and address lists out of raw text through GMime. Both readers start
 * the library on demand, parse into objects held by a Ref, and copy the results into std::string
 * values, so nothing they return points into GMime. A failed parse gives nothing, while a null
 * value from GMime becomes an empty string.
 */
#include "helpers/mime.hpp"

#include <gmime/gmime.h>

#include <mutex>

#include "helpers/gobject_ref.hpp"

namespace vantaro::helpers {

namespace {

// Appends to `out` depth first, so members stand where their group stood: a, group(b, c), d gives
// a, b, c, d.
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

}  // namespace

void init() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

std::optional<std::string> decoded_header_field(std::string_view block, const char* name) {
  init();  // a no-op once a main has called it
  Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(block.data(), block.size()));
  Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
  g_mime_parser_set_format(parser.p, GMIME_FORMAT_MESSAGE);
  Ref<GMimeObject> part(g_mime_parser_construct_part(parser.p, nullptr));
  if (part.p == nullptr) return std::nullopt;
  GMimeHeaderList* headers = g_mime_object_get_header_list(part.p);
  GMimeHeader* header = headers != nullptr ? g_mime_header_list_get_header(headers, name) : nullptr;
  if (header == nullptr) return std::nullopt;
  const char* value = g_mime_header_get_value(header);
  return std::string(value != nullptr ? value : "");
}

std::optional<std::vector<std::string>> parse_address_list(std::string_view text) {
  init();
  // The parser needs a NUL-terminated string, which a view does not promise; the copy also lives
  // until the parse is done.
  const std::string terminated(text);
  Ref<InternetAddressList> list(internet_address_list_parse(nullptr, terminated.c_str()));
  if (list.p == nullptr) return std::nullopt;
  std::vector<std::string> out;
  collect_addresses(list.p, out);
  return out;
}

}  // namespace vantaro::helpers
