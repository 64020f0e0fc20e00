#include "app/commands/commands.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(emailFetchRemoteImage) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
