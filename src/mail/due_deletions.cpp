#include "mail/due_deletions.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mail/account_connection.hpp"
#include "db/message_cache.hpp"
#include "imap_client/connect.hpp"
#include "mail/session_pool.hpp"

namespace vantaro::mail {

namespace {

// The due messages of one account and mailbox, in list order.
struct Group {
  std::string account_id;
  std::string mailbox;
  std::vector<db::DueDeletion> entries;
};

std::vector<Group> group_entries(std::vector<db::DueDeletion> due) {
  std::vector<Group> groups;
  for (db::DueDeletion& entry : due) {
    Group* group = nullptr;
    for (Group& g : groups) {
      if (g.account_id == entry.account_id && g.mailbox == entry.mailbox) {
        group = &g;
        break;
      }
    }
    if (group == nullptr) {
      groups.push_back(Group{entry.account_id, entry.mailbox, {}});
      group = &groups.back();
    }
    group->entries.push_back(std::move(entry));
  }
  return groups;
}

// What the server made of one entry: deleted when it confirmed the
// deletion (no error, not left), flagged \Deleted and left for a pass that
// may expunge, or the error.
struct Outcome {
  std::optional<std::string> error;
  bool left_flagged = false;
};
using Outcomes = std::vector<Outcome>;

// What became of a group: the outcomes, or nothing when the mailbox's
// UIDVALIDITY had changed, so its rows are gone and no entry was tried.
struct GroupOutcome {
  Outcomes outcomes;
  bool replaced = false;
};

// Deletes one message in the selected mailbox: STORE, then the expunge
// (only after an accepted STORE: a refused one leaves nothing of ours to
// expunge). Without UIDPLUS only a plain EXPUNGE is left, which removes
// every message flagged \Deleted, also those another client only flagged;
// where `expunge` forbids it, the message stays flagged.
Outcome delete_message(imap::Session& session, std::uint32_t uid, bool uidplus, Expunge expunge) {
  const std::string set = std::to_string(uid);
  if (auto stored = session.uid_store(set, "+FLAGS (\\Deleted)"); !stored) {
    return {"UID STORE failed: " + stored.error()};
  }
  if (uidplus) {
    if (auto expunged = session.uid_expunge(set); !expunged) return {"UID EXPUNGE failed: " + expunged.error()};
  } else if (expunge == Expunge::OwnOnly) {
    return {std::nullopt, true};
  } else {
    if (auto expunged = session.expunge(); !expunged) return {"EXPUNGE failed: " + expunged.error()};
  }
  return {};
}

// The server steps of one group. `unreachable` holds the accounts that
// failed earlier in this pass, with their error; an account that fails
// here (no session, or a connection that broke) joins it.
//
// The work list was read before the mailbox was selected: after the
// select, the mailbox's UIDVALIDITY is checked (a changed one drops its
// rows, and the whole group with them), and each entry is deleted only
// while its row is still cached, so a UID cached under an older value is
// never deleted, even when another command saw the change first.
GroupOutcome delete_on_server(const Group& group, Expunge expunge,
                              std::map<std::string, std::string>& unreachable) {
  const std::size_t n = group.entries.size();
  if (auto known = unreachable.find(group.account_id); known != unreachable.end()) {
    return {Outcomes(n, Outcome{known->second})};
  }
  auto lease = mail::take_session(group.account_id);
  if (!lease) {
    unreachable.emplace(group.account_id, lease.error());
    return {Outcomes(n, Outcome{lease.error()})};
  }
  mail::PooledSession& session = *lease;
  Outcomes outcomes;
  auto selected = session.first([&](imap::Session& s) { return imap::select_mailbox(s, group.mailbox); });
  auto cache = selected ? db::open_database() : Result<db::Database>(Err(std::string()));
  auto changed = !selected ? Result<bool>(Err(selected.failure()))
                 : !cache  ? Result<bool>(Err(cache.failure()))
                           : mailbox_identity_changed(*cache, group.account_id, group.mailbox, *selected);
  if (changed && *changed) {
    session.give_back();
    return {Outcomes(n), true};
  }
  if (!changed) {
    outcomes.assign(n, Outcome{changed.error()});
  } else {
    const bool uidplus = session->has_capability("UIDPLUS");
    for (const db::DueDeletion& entry : group.entries) {
      // Once the connection broke, the rest of the group shares its error.
      if (session->broken()) {
        outcomes.push_back(outcomes.back());
        continue;
      }
      if (!db::is_cached(*cache, entry.account_id, entry.mailbox, entry.uid)) {
        outcomes.push_back(Outcome{"no longer cached"});
        continue;
      }
      outcomes.push_back(delete_message(*session, entry.uid, uidplus, expunge));
    }
  }
  if (session->broken()) {
    for (const auto& outcome : outcomes) {
      if (outcome.error) {
        unreachable.emplace(group.account_id, *outcome.error);
        break;
      }
    }
  }
  session.give_back();
  return {std::move(outcomes)};
}

// The pass itself, once the store is let go.
void purge_groups(std::vector<db::DueDeletion> due, Expunge expunge) {
  std::map<std::string, std::string> unreachable;
  for (const Group& group : group_entries(std::move(due))) {
    const GroupOutcome done = delete_on_server(group, expunge, unreachable);
    if (done.replaced) continue;
    const Outcomes& outcomes = done.outcomes;
    auto conn = db::open_database();
    if (!conn) continue;  // the rows stay due and the next pass tries again
    for (std::size_t i = 0; i < group.entries.size(); ++i) {
      const db::DueDeletion& entry = group.entries[i];
      if (outcomes[i].left_flagged) continue;  // still due, for a pass that may expunge
      if (outcomes[i].error) {
        db::record_delete_failure(*conn, entry, *outcomes[i].error);
      } else {
        db::delete_cached_message(*conn, entry.account_id, entry.mailbox, entry.uid);
      }
    }
  }
}

}  // namespace

void purge_due_deletions(db::Database connection, Expunge expunge) {
  // What the pass raises (a failed allocation) ends it and nothing else:
  // the rows not yet done stay due for the next pass.
  try {
    std::vector<db::DueDeletion> due = db::list_due_deletions(connection);
    {
      // The store is let go before the first server is contacted.
      db::Database released = std::move(connection);
    }
    purge_groups(std::move(due), expunge);
  } catch (...) {
  }
}

}  // namespace vantaro::mail
