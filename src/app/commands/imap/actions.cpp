// Flags, moves and deletions: each command changes the server first, in a
// session of the account's pool with the mailbox selected, and mirrors in
// the message cache only what the server accepted. A cache that cannot be opened or
// written never changes an answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mail/account_connection.hpp"
#include "app/commands/commands.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "db/virtual_folders.hpp"
#include "imap_client/connect.hpp"
#include "imap_client/uid_sets.hpp"
#include "mail/session_pool.hpp"

namespace vantaro::commands {

namespace {

constexpr const char* kMarkDeleted = "+FLAGS (\\Deleted)";

// One action of imapSetFlags: the flag change sent, the cached columns it
// sets (none = unchanged) and what its result row says.
struct FlagAction {
  const char* name;
  const char* change;
  std::optional<bool> seen;
  std::optional<bool> flagged;
  const char* row_action;
};

const FlagAction kFlagActions[] = {
    {"mark_read", "+FLAGS (\\Seen)", true, std::nullopt, "seen"},
    {"mark_unread", "-FLAGS (\\Seen)", false, std::nullopt, "unseen"},
    {"flag", "+FLAGS (\\Flagged)", std::nullopt, true, "flagged"},
    {"unflag", "-FLAGS (\\Flagged)", std::nullopt, false, "unflagged"},
};

// Exact match, letter case included.
const FlagAction* find_flag_action(const std::string& name) {
  for (const FlagAction& a : kFlagActions) {
    if (name == a.name) return &a;
  }
  return nullptr;
}

Json flag_row(std::uint32_t uid, std::string action, std::string detail) {
  Json row = Json::object();
  row["uid"] = uid;
  row["action"] = std::move(action);
  row["detail"] = std::move(detail);
  return row;
}

Json error_row(std::uint32_t uid, std::string detail) {
  return flag_row(uid, "error", std::move(detail));
}

bool is_error_row(const Json& row) { return row["action"] == "error"; }

Json flags_result(bool ok, std::string message, const std::string& mailbox,
                  Json rows = Json::array()) {
  Json j = command_result(ok, std::move(message));
  j["mailbox"] = mailbox;
  j["rows"] = std::move(rows);
  return j;
}

// The rows' verdict: ok true with `done` when no row is an error row.
Json rows_result(Json rows, const std::string& mailbox, const char* done,
                 const char* with_errors) {
  bool any_error = false;
  for (const Json& row : rows) any_error = any_error || is_error_row(row);
  return flags_result(!any_error, any_error ? with_errors : done, mailbox, std::move(rows));
}

// The opening all four commands share: a session for the account with the
// mailbox selected, or the text to answer with.
Result<mail::PooledSession> open_selected(const std::string& account_id, const std::string& mailbox) {
  auto session = mail::take_session(account_id);
  if (!session) return Err(session.error());
  auto selected = session->first([&](imap::Session& s) { return imap::select_mailbox(s, mailbox); });
  if (!selected) return Err(selected.error());
  // UIDs from a list cached under another UIDVALIDITY name other messages.
  auto changed = mail::mailbox_identity_changed(account_id, mailbox, *selected);
  if (!changed || *changed) return Err(changed ? mail::identity_changed_text(mailbox) : changed.error());
  return session;
}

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

  Json move(std::uint32_t uid) {
    const std::string set = std::to_string(uid);
    auto transferred = use_move_ ? session_.uid_move(set, target_) : session_.uid_copy(set, target_);
    if (!transferred) return error_row(uid, "uid_copy failed: " + transferred.error());
    if (!use_move_) {
      auto deleted = session_.uid_store(set, kMarkDeleted);
      if (!deleted) return error_row(uid, "uid_store failed: " + deleted.error());
      to_expunge_.push_back(uid);
    }
    if (cache_) {
      db::move_cached_message(*cache_, account_id_, mailbox_, uid, target_,
                              imap::copied_uid(*transferred, uid), retention_days_);
    }
    return flag_row(uid, "move", "copied to " + target_);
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

VANTARO_COMMAND(imapSetFlags) {
  (void)app;
  const std::string& account_id = args.text("accountId");
  const std::string& mailbox = args.text("mailbox");
  auto lease = open_selected(account_id, mailbox);
  if (!lease) return CommandOutput::of(flags_result(false, lease.error(), mailbox));
  mail::PooledSession& session = *lease;
  auto cache = open_cache();
  const FlagAction* action = find_flag_action(args.text("action"));
  Json rows = Json::array();
  for (std::uint32_t uid : args.u32_list("uids")) {
    if (action == nullptr) {
      rows.push_back(error_row(uid, "unknown action"));
      continue;
    }
    auto stored = session->uid_store(std::to_string(uid), action->change);
    if (!stored) {
      rows.push_back(error_row(uid, "uid_store failed: " + stored.error()));
      continue;
    }
    if (cache) db::update_message_flags(*cache, account_id, mailbox, uid, action->seen, action->flagged);
    rows.push_back(flag_row(uid, action->row_action, action->change));
  }
  session.give_back();
  return CommandOutput::of(
      rows_result(std::move(rows), mailbox, "Flags updated", "Flags update completed with errors"));
}

VANTARO_COMMAND(imapMarkAllRead) {
  (void)app;
  const std::string& account_id = args.text("accountId");
  const std::string& mailbox = args.text("mailbox");
  auto lease = open_selected(account_id, mailbox);
  if (!lease) return CommandOutput::of(command_result(false, lease.error()));
  mail::PooledSession& session = *lease;
  auto stored = session->uid_store("1:*", "+FLAGS (\\Seen)");
  session.give_back();
  if (!stored) return CommandOutput::of(command_result(false, "Mark all read failed: " + stored.error()));
  if (auto cache = open_cache()) db::mark_mailbox_read(*cache, account_id, mailbox);
  return CommandOutput::of(command_result(true, "Marked all as read"));
}

VANTARO_COMMAND(imapMoveMessages) {
  (void)app;
  const std::string& account_id = args.text("accountId");
  const std::string& mailbox = args.text("mailbox");
  const std::string& target = args.text("targetMailbox");
  auto lease = open_selected(account_id, mailbox);
  if (!lease) return CommandOutput::of(flags_result(false, lease.error(), mailbox));
  mail::PooledSession& session = *lease;
  auto cache = open_cache();
  Mover mover(*session, cache, account_id, mailbox, target);
  // A UID listed twice is moved once; its later rows repeat the first
  // outcome (a second copy would put the message into the target twice).
  std::map<std::uint32_t, Json> moved;
  Json rows = Json::array();
  for (std::uint32_t uid : args.u32_list("uids")) {
    auto earlier = moved.find(uid);
    if (earlier == moved.end()) earlier = moved.emplace(uid, mover.move(uid)).first;
    rows.push_back(earlier->second);
  }
  mover.expunge_originals();
  session.give_back();
  return CommandOutput::of(
      rows_result(std::move(rows), mailbox, "Move completed", "Move completed with errors"));
}

VANTARO_COMMAND(imapDeleteMessage) {
  (void)app;
  const std::string& account_id = args.text("accountId");
  const std::string& mailbox = args.text("mailbox");
  const std::uint32_t uid = args.u32("uid");
  auto lease = open_selected(account_id, mailbox);
  if (!lease) return CommandOutput::of(command_result(false, lease.error()));
  mail::PooledSession& session = *lease;
  const std::string set = std::to_string(uid);
  auto stored = session->uid_store(set, kMarkDeleted);
  if (!stored) {
    session.give_back();
    return CommandOutput::of(command_result(false, "Failed to mark as deleted: " + stored.error()));
  }
  // UID EXPUNGE removes this message alone; a plain EXPUNGE would also
  // remove whatever another client has marked \Deleted.
  auto expunged = session->has_capability("UIDPLUS") ? session->uid_expunge(set) : session->expunge();
  if (!expunged) {
    session.give_back();
    return CommandOutput::of(command_result(false, "Failed to expunge: " + expunged.error()));
  }
  if (auto cache = open_cache()) db::delete_cached_message(*cache, account_id, mailbox, uid);
  session.give_back();
  return CommandOutput::of(command_result(true, "Message deleted successfully"));
}

}  // namespace vantaro::commands
