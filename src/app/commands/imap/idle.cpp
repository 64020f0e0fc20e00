#include "app/commands/commands.hpp"
#include "app/idle_watch.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(imapIdleStart) {
  start_idle_watcher(app, args.text("accountId"), args.text("mailbox"));
  return CommandOutput::of(nullptr);
}

VANTARO_COMMAND(imapIdleStop) {
  (void)app;
  stop_idle_watcher(args.text("accountId"));
  return CommandOutput::of(nullptr);
}

}  // namespace vantaro::commands
