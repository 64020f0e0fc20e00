/*
 * Reads the host name into a fixed buffer and returns it trimmed, or nothing.
 */
#include "platform/host_name.hpp"

#include <unistd.h>

#include "helpers/text.hpp"

namespace vantaro::platform {

std::optional<std::string> system_host_name() {
  char name[256] = {0};
  // The last byte stays zero, so a truncated name is still terminated.
  if (gethostname(name, sizeof(name) - 1) != 0) return std::nullopt;
  const std::string text(name);
  if (!helpers::is_valid_utf8(text) || helpers::is_blank(text)) return std::nullopt;
  return helpers::trim(text);
}

}  // namespace vantaro::platform
