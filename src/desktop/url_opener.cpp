/*
 * Hands a URL to GIO and turns a GError into the Result's failure text.
 */
#include "desktop/url_opener.hpp"

#include <gio/gio.h>

namespace vantaro::desktop {

Result<void> open_with_default_handler(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    // Copied first, because g_clear_error frees the message.
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return Err(text);
  }
  return Ok();
}

}  // namespace vantaro::desktop
