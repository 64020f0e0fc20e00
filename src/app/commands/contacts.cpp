#include "app/commands/commands.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(contactsList) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(contactsUpsert) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(contactsDelete) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
