/*
 * Reads the stored theme once and takes two independent results from its text: the text itself for
 * the page and a background colour. Each early return leaves the defaults in place.
 */
#include "desktop/start_colour.hpp"

#include <glib.h>

#include "base/json.hpp"
#include "db/database.hpp"
#include "db/themes.hpp"

namespace vantaro::desktop {

namespace {

// A short wait: a store busy at start-up gives the default colour rather
// than a later window.
constexpr int kBusyMs = 200;

// The length includes the '#': "#fff" has 4 characters and "#f8fafc" 7, while "#ffff" with 5 is
// refused.
bool hex_colour(const std::string& text) {
  if ((text.size() != 4 && text.size() != 7) || text[0] != '#') return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (!g_ascii_isxdigit(text[i])) return false;
  }
  return true;
}

}  // namespace

StartTheme start_theme(const std::string& path) {
  StartTheme start;
  auto db = db::Database::open_file_read_only(path, kBusyMs);
  if (!db) return start;
  const std::string text = db::read_active_theme_json(*db);
  if (text.empty()) return start;
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) start.theme_json = text;
  // With exceptions off, malformed text gives a discarded value that is no object, so the default
  // background stays although theme_json may be set.
  const Json theme = Json::parse(text, nullptr, false);
  if (theme.is_object() && theme.contains("bodyBackground") && theme["bodyBackground"].is_string()) {
    std::string colour = theme["bodyBackground"].get<std::string>();
    if (hex_colour(colour)) start.background = std::move(colour);
  }
  return start;
}

}  // namespace vantaro::desktop
