#include "imap_client/create.hpp"

#include <string>

#include "imap_client/command.hpp"

namespace vantaro::imap {

Result<Completion> create_mailbox(Session& session, std::string_view name, std::string_view special_use) {
  Command cmd("CREATE");
  cmd.string(name);
  // The attribute is one of this program's own atoms, never outside text.
  if (!special_use.empty()) cmd.atom("(USE (" + std::string(special_use) + "))");
  return session.execute(cmd);
}

}  // namespace vantaro::imap
