#include "app/commands/commands.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(imapClearCache) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(imapLoadCachedHeaders) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(imapFetchHeaders) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
