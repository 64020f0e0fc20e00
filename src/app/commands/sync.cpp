#include "app/commands/commands.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(syncGetState) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(syncBootstrapLocalData) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(syncCollectPendingChanges) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(syncMarkRowsSynced) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(syncMarkAllPending) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(syncMarkComplete) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(syncRoundtrip) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
