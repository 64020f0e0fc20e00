// Opens a URL with the desktop's default handler for its scheme.
#pragma once

#include <string>

#include "base/result.hpp"

namespace vantaro::desktop {

// Synchronous: returns once the handler has been started; the error text
// is GIO's. Safe to call from any thread (it starts a process and touches
// no GTK state).
Result<void> open_with_default_handler(const std::string& url);

}  // namespace vantaro::desktop
