// The colour the window and the web view show from the moment the window
// is mapped until the page draws its first frame, so the start shows no
// frame of another colour: the background of the stored active theme, or
// the light preset's when none is stored (the page's own start theme).
#pragma once

#include <string>

namespace vantaro::desktop {

// The light preset's page background.
inline constexpr const char* kLightBackground = "#f8fafc";

// The bodyBackground of the active theme stored in the database at `path`
// when it is a colour "#rgb" or "#rrggbb", else kLightBackground. The
// store is opened read-only: a missing or unreadable one gives the
// default, and nothing is ever written.
std::string start_background(const std::string& path);

}  // namespace vantaro::desktop
