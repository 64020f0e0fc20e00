#include "app/commands/commands.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(smtpTestConnect) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(smtpTestConnectDirect) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(smtpSendEmail) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
