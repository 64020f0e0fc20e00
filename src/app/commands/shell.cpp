#include <string>
#include <string_view>

#include "app/commands/commands.hpp"
#include "helpers/text.hpp"

namespace vantaro::commands {

namespace {

// Only web and mail links leave the program: the scheme is the text before
// the first ':' and must be non-empty; any letter case.
bool scheme_allowed(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string scheme = helpers::ascii_lower(std::string_view(url).substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}  // namespace

VANTARO_COMMAND(open_external_url) {
  const std::string& url = args.text("url");
  if (!scheme_allowed(url)) {
    return CommandOutput::of(command_result(false, "Failed to open url: scheme not allowed"));
  }
  auto opened = app.open_url(url);
  if (!opened) return CommandOutput::of(command_result(false, "Failed to open url: " + opened.error()));
  return CommandOutput::of(command_result(true, "Opened URL"));
}

}  // namespace vantaro::commands
