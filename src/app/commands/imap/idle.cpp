#include "app/commands/commands.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(imapIdleStart) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(imapIdleStop) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
