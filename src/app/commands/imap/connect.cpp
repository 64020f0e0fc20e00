#include "app/commands/commands.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(imapTestConnect) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(imapTestConnectDirect) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(imapListMailboxes) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
