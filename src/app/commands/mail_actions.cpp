/*
 * Four commands that ignore their arguments and the application handle and answer at once with the
 * not_built output, without opening the database or touching a message.
 */
#include "app/commands/commands.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(reclassifyInboxCachedMessages) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(reclassifyStaleCachedMessages) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(reclassifyAllCachedMessages) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(spamAndUnsubscribe) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
