#include "app/commands/commands.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(vendorsList) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(vendorsUpsert) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(vendorsDelete) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
