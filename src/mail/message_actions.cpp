#include "mail/message_actions.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "db/virtual_folders.hpp"
#include "imap_client/uid_sets.hpp"
#include "mail/account_connection.hpp"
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
// the originals (UIDPLUS) or, as the last resort, a plain EXPUNGE.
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

  UidOutcome move(std::uint32_t uid) {
    const std::string set = std::to_string(uid);
    auto transferred = use_move_ ? session_.uid_move(set, target_) : session_.uid_copy(set, target_);
    if (!transferred) return failed(uid, "uid_copy failed: " + transferred.error());
    if (!use_move_) {
      auto deleted = session_.uid_store(set, kMarkDeleted);
      if (!deleted) return failed(uid, "uid_store failed: " + deleted.error());
      to_expunge_.push_back(uid);
    }
    if (cache_) {
      db::move_cached_message(*cache_, account_id_, mailbox_, uid, target_,
                              imap::copied_uid(*transferred, uid), retention_days_);
    }
    return UidOutcome{uid, std::nullopt};
  }

  // Removes the originals that a copy left behind; its outcome is not
  // looked at. Nothing is sent when nothing was copied.
  void expunge_originals() {
    if (to_expunge_.empty()) return;
    if (uidplus_) {
      (void)session_.uid_expunge(imap::uid_set_text(to_expunge_));
    } else {
      (void)session_.expunge();
    }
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
  std::vector<std::uint32_t> to_expunge_;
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
  for (std::uint32_t uid : uids) {
    if (!change) {
      outcomes.push_back(failed(uid, "unknown action"));
      continue;
    }
    auto stored = session->uid_store(std::to_string(uid), change->change);
    if (!stored) {
      outcomes.push_back(failed(uid, "uid_store failed: " + stored.error()));
      continue;
    }
    if (cache) db::update_message_flags(*cache, account_id, mailbox, uid, change->seen, change->flagged);
    outcomes.push_back(UidOutcome{uid, std::nullopt});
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
  // target twice.
  std::map<std::uint32_t, UidOutcome> moved;
  std::vector<UidOutcome> outcomes;
  for (std::uint32_t uid : uids) {
    auto earlier = moved.find(uid);
    if (earlier == moved.end()) earlier = moved.emplace(uid, mover.move(uid)).first;
    outcomes.push_back(earlier->second);
  }
  mover.expunge_originals();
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
