/*
 * Reads and writes whole files, each only at a path found in the matching set, so leave to read
 * gives none to write. Failures return as text naming the path.
 */
#include "desktop/text_files.hpp"

#include <glib.h>

namespace vantaro::desktop {

namespace {

// Frees the error after copying its message; the caller's pointer dangles afterwards.
std::string take_message(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

}  // namespace

Result<std::string> TextFiles::read(const std::string& path) const {
  if (readable_.count(path) == 0) return Err("forbidden path: " + path);
  gchar* data = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &data, &size, &error)) {
    return Err("failed to read " + path + ": " + take_message(error));
  }
  // The explicit size keeps embedded NUL bytes, and copying first lets the GLib buffer be freed
  // before the early return below.
  std::string text(data, size);
  g_free(data);
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return Err("failed to read " + path + ": the file is not UTF-8 text");
  }
  return text;
}

Result<void> TextFiles::write(const std::string& path, const std::string& contents) const {
  if (writable_.count(path) == 0) return Err("forbidden path: " + path);
  GError* error = nullptr;
  if (!g_file_set_contents(path.c_str(), contents.data(), static_cast<gssize>(contents.size()), &error)) {
    return Err("failed to write " + path + ": " + take_message(error));
  }
  return Ok();
}

}  // namespace vantaro::desktop
