#include "app/commands/commands.hpp"
#include "db/database.hpp"
#include "sorting/classification_report.hpp"

namespace vantaro::commands {

// The classification report of one cached message, as the message text.
VANTARO_COMMAND(debugClassifyEmail) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  auto report = sorting::classification_report(*conn, args.text("accountId"), args.text("mailbox"),
                                               args.u32("uid"));
  if (!report) return CommandOutput::of(command_result(false, report.error()));
  return CommandOutput::of(command_result(true, std::move(*report)));
}

}  // namespace vantaro::commands
