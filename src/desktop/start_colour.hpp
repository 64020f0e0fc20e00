// The colour the window and the web view show from the moment the window
// is mapped until the page draws its first frame, so the start shows no
// frame of another colour: the background of the stored active theme, or
// the light preset's when none is stored (the page's own start theme).
#pragma once

#include <optional>
#include <string>

namespace vantaro::desktop {

// The light preset's page background.
inline constexpr const char* kLightBackground = "#f8fafc";

// What the start takes from the active theme stored in the database at a
// path: `background`, its bodyBackground when that is a colour "#rgb" or
// "#rrggbb", else kLightBackground; and `theme_json`, the stored theme's
// text as it is (UTF-8, not checked further: the page reads it as it reads
// the store's answer), so the page's first frame already uses it; nothing
// when no theme is stored (no row or an empty text) or its text is not
// UTF-8.
struct StartTheme {
  std::string background = kLightBackground;
  std::optional<std::string> theme_json;
};

// The store is opened read-only: a missing or unreadable one gives the
// defaults, and nothing is ever written.
StartTheme start_theme(const std::string& path);

}  // namespace vantaro::desktop
