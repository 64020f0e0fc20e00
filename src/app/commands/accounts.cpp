#include "app/commands/commands.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(accountAdd) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(accountUpdate) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(accountDelete) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(accountList) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(accountReorder) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
