#include "app/maintenance.hpp"

#include <utility>

#include "mail/due_deletions.hpp"
#include "mail/message_actions.hpp"
#include "db/database.hpp"
#include "db/device_identity.hpp"

namespace vantaro {

void auto_delete_sweep() {
  // Opening creates the store on a first start; a store that cannot be
  // opened is not this pass's concern (every command will report it).
  try {
    auto db = db::open_database();
    if (!db) return;
    (void)db::get_or_create_device_id(*db);
    // Moves and deletes cut between their two steps in an earlier run.
    mail::finish_all_pending_intents(*db);
    mail::purge_due_deletions(std::move(*db), mail::Expunge::OwnOnly);
  } catch (...) {
    // The pass never stops the start.
  }
}

}  // namespace vantaro
