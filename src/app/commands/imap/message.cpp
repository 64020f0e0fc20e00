#include "app/commands/commands.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(imapFetchMessage) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(imapDownloadAttachment) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
