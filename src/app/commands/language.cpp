#include "app/commands/commands.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(languageGet) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(languageSet) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
