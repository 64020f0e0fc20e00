#include "app/commands/commands.hpp"
#include "imap_client/connect.hpp"

namespace vantaro::commands {

VANTARO_COMMAND(imapTestConnect) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(imapTestConnectDirect) {
  (void)app;
  auto session = imap::imap_connect_tls(args.text("host"), args.u16("port"),
                                        args.text("username"), args.text("password"),
                                        args.boolean("useTls"));
  if (!session) return CommandOutput::of(command_result(false, "❌ " + session.error()));
  imap::end_session(std::move(*session));
  return CommandOutput::of(command_result(true, "✅ IMAP login successful"));
}

VANTARO_COMMAND(imapListMailboxes) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
