#include "app/commands/commands.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(themeGetState) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(themeSetActive) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(themeSavedUpsert) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(themeSavedDelete) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
