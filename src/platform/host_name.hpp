// The system's host name.
#pragma once

#include <optional>
#include <string>

namespace vantaro::platform {

// gethostname's answer trimmed, when it is valid UTF-8 and not blank.
std::optional<std::string> system_host_name();

}  // namespace vantaro::platform
