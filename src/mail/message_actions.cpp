#include "mail/message_actions.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "db/virtual_folders.hpp"
#include "imap_client/uid_sets.hpp"
#include "mail/account_connection.hpp"
#include "mail/missing_mailbox.hpp"
#include "mail/session_pool.hpp"

namespace vantaro::mail {

namespace {

constexpr const char* kMarkDeleted = "+FLAGS (\\Deleted)";

UidOutcome failed(std::uint32_t uid, std::string detail) { return UidOutcome{uid, std::move(detail)}; }

std::optional<db::Database> open_cache() {
  auto db = db::open_database();
  if (!db) return std::nullopt;
  return std::move(*db);
}

// How a move runs on this server: UID MOVE where offered; otherwise UID
// COPY, \Deleted on the original and, at the end, UID EXPUNGE of exactly
// the originals (UIDPLUS) or, as the last resort, a plain EXPUNGE. The
// per-UID commands of each step go out in one flight; without MOVE the
// STOREs follow the COPYs' answers and go only to the UIDs whose copy
// succeeded, so a failed copy never marks its message deleted. The
// expunge rides in the STOREs' flight: the server runs it after them, and
// it can only remove what was copied (or, without UIDPLUS, what carries
// \Deleted, as a plain EXPUNGE always does).
class Mover {
 public:
  Mover(imap::Session& session, std::optional<db::Database>& cache, const std::string& account_id,
        const std::string& mailbox, const std::string& target)
      : session_(session),
        cache_(cache),
        account_id_(account_id),
        mailbox_(mailbox),
        target_(target),
        use_move_(session.has_capability("MOVE")),
        uidplus_(session.has_capability("UIDPLUS")) {
    if (cache_) retention_days_ = db::folder_retention_days(*cache_, target_);
  }

  // One outcome per UID of `uids` (each listed once), in order.
  std::vector<UidOutcome> move(const std::vector<std::uint32_t>& uids) {
    auto transferred = use_move_ ? session_.uid_move_each(uids, target_) : session_.uid_copy_each(uids, target_);
    // A page target the server has not created yet: created, then tried once more.
    create_target_and_retry(session_, target_, use_move_, uids, transferred);
    std::vector<UidOutcome> outcomes;
    outcomes.reserve(uids.size());
    std::vector<std::uint32_t> copied;
    for (std::size_t i = 0; i < uids.size(); ++i) {
      if (!transferred[i]) {
        outcomes.push_back(failed(uids[i], "uid_copy failed: " + transferred[i].error()));
      } else {
        outcomes.push_back(UidOutcome{uids[i], std::nullopt});
        copied.push_back(uids[i]);
      }
    }
    if (!use_move_ && !copied.empty()) {
      const auto then = uidplus_ ? imap::Session::ThenExpunge::TheseUids : imap::Session::ThenExpunge::Mailbox;
      auto deleted = session_.uid_store_each(copied, kMarkDeleted, then);
      std::size_t next = 0;
      for (UidOutcome& outcome : outcomes) {
        if (outcome.error) continue;
        const Result<void>& stored = deleted[next++];
        if (!stored) outcome.error = "uid_store failed: " + stored.error();
      }
    }
    if (cache_) {
      for (std::size_t i = 0; i < uids.size(); ++i) {
        if (outcomes[i].error) continue;
        db::move_cached_message(*cache_, account_id_, mailbox_, uids[i], target_,
                                imap::copied_uid(*transferred[i], uids[i]), retention_days_);
      }
    }
    return outcomes;
  }

 private:
  imap::Session& session_;
  std::optional<db::Database>& cache_;
  const std::string& account_id_;
  const std::string& mailbox_;
  const std::string& target_;
  const bool use_move_;
  const bool uidplus_;
  std::int64_t retention_days_ = 0;
};

}  // namespace

Result<std::vector<UidOutcome>> set_flags(const std::string& account_id, const std::string& mailbox,
                                          const std::optional<FlagChange>& change,
                                          const std::vector<std::uint32_t>& uids) {
  auto lease = open_selected(account_id, mailbox);
  if (!lease) return std::move(lease).take_error();
  PooledSession& session = *lease;
  auto cache = open_cache();
  std::vector<UidOutcome> outcomes;
  outcomes.reserve(uids.size());
  if (!change) {
    for (std::uint32_t uid : uids) outcomes.push_back(failed(uid, "unknown action"));
    session.give_back();
    return outcomes;
  }
  auto stored = session->uid_store_each(uids, change->change);
  for (std::size_t i = 0; i < uids.size(); ++i) {
    if (!stored[i]) {
      outcomes.push_back(failed(uids[i], "uid_store failed: " + stored[i].error()));
      continue;
    }
    if (cache) db::update_message_flags(*cache, account_id, mailbox, uids[i], change->seen, change->flagged);
    outcomes.push_back(UidOutcome{uids[i], std::nullopt});
  }
  session.give_back();
  return outcomes;
}

Result<void> mark_all_read(const std::string& account_id, const std::string& mailbox) {
  auto lease = open_selected(account_id, mailbox);
  if (!lease) return std::move(lease).take_error();
  PooledSession& session = *lease;
  auto stored = session->uid_store("1:*", "+FLAGS (\\Seen)");
  session.give_back();
  if (!stored) return Err("Mark all read failed: " + stored.error());
  if (auto cache = open_cache()) db::mark_mailbox_read(*cache, account_id, mailbox);
  return Ok();
}

Result<std::vector<UidOutcome>> move_messages(const std::string& account_id, const std::string& mailbox,
                                              const std::string& target, const std::vector<std::uint32_t>& uids) {
  auto lease = open_selected(account_id, mailbox);
  if (!lease) return std::move(lease).take_error();
  PooledSession& session = *lease;
  auto cache = open_cache();
  Mover mover(*session, cache, account_id, mailbox, target);
  // A second copy of a UID listed twice would put the message into the
  // target twice: each UID goes once, its later rows repeat the first.
  std::vector<std::uint32_t> once;
  std::unordered_set<std::uint32_t> listed;
  for (std::uint32_t uid : uids) {
    if (listed.insert(uid).second) once.push_back(uid);
  }
  std::map<std::uint32_t, UidOutcome> moved;
  for (UidOutcome& outcome : mover.move(once)) moved.emplace(outcome.uid, std::move(outcome));
  std::vector<UidOutcome> outcomes;
  outcomes.reserve(uids.size());
  for (std::uint32_t uid : uids) outcomes.push_back(moved.at(uid));
  session.give_back();
  return outcomes;
}

Result<void> delete_message(const std::string& account_id, const std::string& mailbox, std::uint32_t uid) {
  auto lease = open_selected(account_id, mailbox);
  if (!lease) return std::move(lease).take_error();
  PooledSession& session = *lease;
  const std::string set = std::to_string(uid);
  auto stored = session->uid_store(set, kMarkDeleted);
  if (!stored) {
    session.give_back();
    return Err("Failed to mark as deleted: " + stored.error());
  }
  // UID EXPUNGE removes this message alone; a plain EXPUNGE would also
  // remove whatever another client has marked \Deleted.
  auto expunged = session->has_capability("UIDPLUS") ? session->uid_expunge(set) : session->expunge();
  if (!expunged) {
    session.give_back();
    return Err("Failed to expunge: " + expunged.error());
  }
  if (auto cache = open_cache()) db::delete_cached_message(*cache, account_id, mailbox, uid);
  session.give_back();
  return Ok();
}

}  // namespace vantaro::mail
