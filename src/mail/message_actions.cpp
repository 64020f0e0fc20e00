#include "mail/message_actions.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/message_cache.hpp"
#include "db/virtual_folders.hpp"
#include "mime/mail_text.hpp"
#include "imap_client/command.hpp"
#include "imap_client/connect.hpp"
#include "imap_client/uid_sets.hpp"
#include "mail/account_connection.hpp"
#include "mail/missing_mailbox.hpp"
#include "mail/session_pool.hpp"

namespace vantaro::mail {

namespace {

constexpr const char* kMarkDeleted = "+FLAGS (\\Deleted)";
// UIDs in one set command: at most 11 bytes each, so the line stays far
// below the servers' bounds.
constexpr std::size_t kSetSize = 2000;
// For a set: the server need not answer with every message's flags.
constexpr const char* kMarkDeletedSilently = "+FLAGS.SILENT (\\Deleted)";

UidOutcome failed(std::uint32_t uid, std::string detail) { return UidOutcome{uid, std::move(detail)}; }

// The intents of actions still running in this process, which a fetch of
// the same mailbox meanwhile must leave to them: a delete runs beside the
// commands, and the page fetches while it does.
std::mutex g_running_mutex;
std::set<std::int64_t> g_running;

// Begins an intent (when `wanted`) and marks it running until the action
// ends.
class RunningIntent {
 public:
  RunningIntent(bool wanted, db::Database& db, std::string_view account_id, std::string_view mailbox,
                std::optional<std::uint32_t> uid_validity, db::IntentKind kind, std::string_view target,
                std::string_view uids) {
    if (!wanted) return;
    // A journal that cannot be written does not stop the action: it only
    // loses the finishing of a cut one.
    auto begun = db::begin_intent(db, account_id, mailbox, uid_validity.value_or(0), kind, target, uids);
    if (!begun) return;
    id_ = *begun;
    std::lock_guard<std::mutex> lock(g_running_mutex);
    g_running.insert(*id_);
  }
  ~RunningIntent() {
    if (!id_) return;
    std::lock_guard<std::mutex> lock(g_running_mutex);
    g_running.erase(*id_);
  }
  RunningIntent(const RunningIntent&) = delete;
  RunningIntent& operator=(const RunningIntent&) = delete;

  const std::optional<std::int64_t>& id() const { return id_; }

 private:
  std::optional<std::int64_t> id_;
};

bool still_running(std::int64_t intent) {
  std::lock_guard<std::mutex> lock(g_running_mutex);
  return g_running.count(intent) != 0;
}

CacheFailure failure_of(const Result<void>& written) {
  if (written) return std::nullopt;
  return written.error();
}

// The store every action writes its cache step to, opened before the
// server is touched: an action whose cache cannot follow is not begun. The
// error is the store's text (why it cannot be opened, or why it is open
// for reading only).
Result<db::Database> writable_cache() {
  auto db = db::open_database();
  if (!db) return std::move(db).take_error();
  if (const std::string* reason = db->read_only_reason()) return Err(ErrorKind::store, *reason);
  return db;
}

// How a server's expunge of messages marked \Deleted is asked for: UID
// EXPUNGE of exactly them where UIDPLUS is offered, else a plain EXPUNGE
// (which also removes what another client marked \Deleted).
imap::Session::ThenExpunge expunge_for(const imap::Session& session) {
  return session.has_capability("UIDPLUS") ? imap::Session::ThenExpunge::TheseUids
                                           : imap::Session::ThenExpunge::Mailbox;
}

// The target UID of each source UID of a set command (COPYUID). A code
// of another UIDVALIDITY than the one the target is known under maps
// nothing: no row is written from it.
std::unordered_map<std::uint32_t, std::uint32_t> target_uids(const imap::Completion& done,
                                                             std::optional<std::uint32_t> target_validity) {
  auto copied = imap::copied_uids(done);
  if (!copied || (target_validity && copied->uid_validity != *target_validity)) return {};
  return std::move(copied->target_of);
}

// Moves one list of UIDs (each listed once). The whole set goes in one
// command; a refused one goes again per UID. Without MOVE the copy and the
// \Deleted with its expunge are two flights, with the intent journal
// written before the first and advanced between them.
class Mover {
 public:
  Mover(imap::Session& session, db::Database& cache, const std::string& account_id, const std::string& mailbox,
        const std::string& target, std::optional<std::uint32_t> uid_validity)
      : session_(session),
        cache_(cache),
        account_id_(account_id),
        mailbox_(mailbox),
        target_(target),
        uid_validity_(uid_validity),
        use_move_(session.has_capability("MOVE")) {
    retention_days_ = db::folder_retention_days(cache_, target_);
  }

  ActionRows move(const std::vector<std::uint32_t>& uids) {
    ActionRows result;
    if (uids.empty()) return result;
    // The rows as they are before the command: what the target rows are
    // written from, whatever another instance's fetch does meanwhile.
    std::vector<db::MovedRow> before = db::rows_to_move(cache_, account_id_, mailbox_, uids).value_or({});
    // Only a move in two steps can be cut half done.
    const RunningIntent running(!use_move_, cache_, account_id_, mailbox_, uid_validity_, db::IntentKind::Move,
                                target_, imap::uid_set_text(uids));
    const std::optional<std::int64_t>& intent = running.id();
    std::vector<std::optional<std::uint32_t>> target_uid(uids.size());
    result.rows = transfer(uids, target_uid);
    std::vector<std::uint32_t> copied;
    for (const UidOutcome& outcome : result.rows) {
      if (!outcome.error) copied.push_back(outcome.uid);
    }
    if (!use_move_) {
      if (intent && !copied.empty()) (void)db::note_intent_copied(cache_, *intent, imap::uid_set_text(copied));
      if (!copied.empty()) mark_deleted(copied, result.rows);
    }
    // A connection that broke left a step unanswered: the copy may have
    // happened (the intent says whether it was answered), or the \Deleted
    // and expunge after it.
    const bool finished = !session_.broken();
    std::vector<db::MovedMessage> moved;
    for (std::size_t i = 0; i < uids.size(); ++i) {
      if (!result.rows[i].error) moved.push_back(db::MovedMessage{uids[i], target_uid[i]});
    }
    // A move cut so keeps its intent, for the next fetch to finish; any
    // other ends with it.
    auto written = db::record_move(cache_, account_id_, mailbox_, target_, before, moved, retention_days_,
                                   finished ? intent : std::nullopt);
    result.cache_failure = failure_of(written);
    if (!written && intent && finished) (void)db::clear_intent(cache_, *intent);
    return result;
  }

 private:
  // UID MOVE or UID COPY of the set, per UID after a refusal. One outcome
  // per UID; `target_uid` gets what the server reported.
  std::vector<UidOutcome> transfer(const std::vector<std::uint32_t>& uids,
                                   std::vector<std::optional<std::uint32_t>>& target_uid) {
    const std::string set = imap::uid_set_text(uids);
    auto send_set = [&] { return use_move_ ? session_.uid_move(set, target_) : session_.uid_copy(set, target_); };
    // A page target the server has not created yet: created, then tried once more.
    auto whole = create_target_and_retry(session_, target_, send_set(), send_set);
    std::vector<UidOutcome> outcomes;
    outcomes.reserve(uids.size());
    if (whole) {
      const auto target_of = target_uids(*whole, db::noted_uid_validity(cache_, account_id_, target_));
      for (std::size_t i = 0; i < uids.size(); ++i) {
        if (auto found = target_of.find(uids[i]); found != target_of.end()) target_uid[i] = found->second;
        outcomes.push_back(UidOutcome{uids[i], std::nullopt});
      }
      return outcomes;
    }
    // A broken connection fails every UID; so does a target that does not
    // exist (TRYCREATE), which no UID would pass either.
    if (session_.broken() || asks_to_create(whole.failure())) {
      for (std::uint32_t uid : uids) outcomes.push_back(failed(uid, "uid_copy failed: " + whole.error()));
      return outcomes;
    }
    auto each = use_move_ ? session_.uid_move_each(uids, target_) : session_.uid_copy_each(uids, target_);
    for (std::size_t i = 0; i < uids.size(); ++i) {
      if (!each[i]) {
        outcomes.push_back(failed(uids[i], "uid_copy failed: " + each[i].error()));
        continue;
      }
      target_uid[i] = imap::copied_uid(*each[i], uids[i]);
      outcomes.push_back(UidOutcome{uids[i], std::nullopt});
    }
    return outcomes;
  }

  // \Deleted on the copied originals with the expunge behind it, per UID
  // after a refusal; a failure becomes that UID's outcome.
  void mark_deleted(const std::vector<std::uint32_t>& copied, std::vector<UidOutcome>& outcomes) {
    const auto then = expunge_for(session_);
    std::unordered_map<std::uint32_t, std::string> refused;
    auto whole = session_.uid_store_set(imap::uid_set_text(copied), kMarkDeletedSilently, then);
    if (!whole && session_.broken()) {
      for (std::uint32_t uid : copied) refused.emplace(uid, whole.error());
    } else if (!whole) {
      auto each = session_.uid_store_each(copied, kMarkDeleted, then);
      for (std::size_t i = 0; i < copied.size(); ++i) {
        if (!each[i]) refused.emplace(copied[i], each[i].error());
      }
    }
    for (UidOutcome& outcome : outcomes) {
      if (outcome.error) continue;
      if (auto found = refused.find(outcome.uid); found != refused.end()) {
        outcome.error = "uid_store failed: " + found->second;
      }
    }
  }

  imap::Session& session_;
  db::Database& cache_;
  const std::string& account_id_;
  const std::string& mailbox_;
  const std::string& target_;
  const std::optional<std::uint32_t> uid_validity_;
  const bool use_move_;
  std::int64_t retention_days_ = 0;
};

// A Message-ID that can be searched for as a quoted IMAP string.
bool searchable(std::string_view id) {
  if (id.empty() || id.size() > 998) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// The originals of a move cut before its copy was answered whose copy is in
// the target all the same: each original still in `mailbox` is looked for
// there by its Message-ID. One without a Message-ID cannot be told apart
// and counts as not copied. Leaves `mailbox` selected; nothing when a step
// failed (the intent is tried again later).
std::optional<std::vector<std::uint32_t>> copies_made(imap::Session& session, const std::string& mailbox,
                                                      const db::Intent& intent) {
  auto originals = session.uid_fetch(intent.uids, "(UID BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])");
  if (!originals) return std::nullopt;
  std::vector<std::pair<std::uint32_t, std::string>> ids;
  for (const imap::FetchItem& item : *originals) {
    const std::string* header = item.section_starting("BODY[HEADER.FIELDS");
    if (!item.uid || header == nullptr) continue;
    std::string id = helpers::header_value(*header, "Message-ID");
    if (searchable(id)) ids.emplace_back(*item.uid, std::move(id));
  }
  std::vector<std::uint32_t> made;
  if (ids.empty()) return made;
  if (!imap::select_mailbox(session, intent.target_mailbox)) return std::nullopt;
  for (const auto& [uid, id] : ids) {
    auto found = session.uid_search("HEADER Message-ID " + imap::quoted(id));
    if (!found) return std::nullopt;
    if (!found->empty()) made.push_back(uid);
  }
  if (!imap::select_mailbox(session, mailbox)) return std::nullopt;
  return made;
}

}  // namespace

Result<ActionRows> set_flags(const std::string& account_id, const std::string& mailbox,
                             const std::optional<FlagChange>& change, const std::vector<std::uint32_t>& uids) {
  auto cache = writable_cache();
  if (!cache) return std::move(cache).take_error();
  auto lease = open_selected(account_id, mailbox, &*cache);
  if (!lease) return std::move(lease).take_error();
  PooledSession& session = *lease;
  ActionRows result;
  result.rows.reserve(uids.size());
  if (!change) {
    for (std::uint32_t uid : uids) result.rows.push_back(failed(uid, "unknown action"));
    session.give_back();
    return result;
  }
  auto stored = session->uid_store_each(uids, change->change);
  std::vector<std::uint32_t> accepted;
  for (std::size_t i = 0; i < uids.size(); ++i) {
    if (!stored[i]) {
      result.rows.push_back(failed(uids[i], "uid_store failed: " + stored[i].error()));
      continue;
    }
    accepted.push_back(uids[i]);
    result.rows.push_back(UidOutcome{uids[i], std::nullopt});
  }
  session.give_back();
  result.cache_failure =
      failure_of(db::set_cached_flags(*cache, account_id, mailbox, accepted, change->seen, change->flagged));
  return result;
}

Result<CacheFailure> mark_all_read(const std::string& account_id, const std::string& mailbox) {
  auto cache = writable_cache();
  if (!cache) return std::move(cache).take_error();
  auto lease = open_selected(account_id, mailbox, &*cache);
  if (!lease) return std::move(lease).take_error();
  PooledSession& session = *lease;
  auto stored = session->uid_store("1:*", "+FLAGS (\\Seen)");
  session.give_back();
  if (!stored) return Err("Mark all read failed: ", stored.failure());
  return failure_of(db::mark_mailbox_read(*cache, account_id, mailbox));
}

Result<ActionRows> move_messages(const std::string& account_id, const std::string& mailbox,
                                 const std::string& target, const std::vector<std::uint32_t>& uids) {
  auto cache = writable_cache();
  if (!cache) return std::move(cache).take_error();
  imap::SelectInfo selected;
  auto lease = open_selected(account_id, mailbox, &*cache, &selected);
  if (!lease) return std::move(lease).take_error();
  PooledSession& session = *lease;
  Mover mover(*session, *cache, account_id, mailbox, target, selected.uid_validity);
  // A second copy of a UID listed twice would put the message into the
  // target twice: each UID goes once, its later rows repeat the first.
  std::vector<std::uint32_t> once;
  std::unordered_set<std::uint32_t> listed;
  for (std::uint32_t uid : uids) {
    if (listed.insert(uid).second) once.push_back(uid);
  }
  // A set of scattered UIDs grows with their number, and servers bound a
  // command line (Dovecot at 64 KiB): a selection beyond `kSetSize` moves
  // in parts of that many.
  ActionRows result;
  std::map<std::uint32_t, UidOutcome> outcome_of;
  for (std::size_t from = 0; from < once.size(); from += kSetSize) {
    const std::size_t to = std::min(once.size(), from + kSetSize);
    ActionRows moved = mover.move(std::vector<std::uint32_t>(once.begin() + static_cast<std::ptrdiff_t>(from),
                                                             once.begin() + static_cast<std::ptrdiff_t>(to)));
    for (UidOutcome& outcome : moved.rows) outcome_of.emplace(outcome.uid, std::move(outcome));
    if (!result.cache_failure) result.cache_failure = std::move(moved.cache_failure);
  }
  session.give_back();
  result.rows.reserve(uids.size());
  for (std::uint32_t uid : uids) result.rows.push_back(outcome_of.at(uid));
  return result;
}

Result<CacheFailure> delete_message(const std::string& account_id, const std::string& mailbox, std::uint32_t uid) {
  auto cache = writable_cache();
  if (!cache) return std::move(cache).take_error();
  imap::SelectInfo selected;
  auto lease = open_selected(account_id, mailbox, &*cache, &selected);
  if (!lease) return std::move(lease).take_error();
  PooledSession& session = *lease;
  const std::string set = std::to_string(uid);
  // Written before the first step: a delete cut after its \Deleted is
  // finished later rather than left flagged and listed.
  const RunningIntent running(true, *cache, account_id, mailbox, selected.uid_validity, db::IntentKind::Delete, "",
                              set);
  const std::optional<std::int64_t>& intent = running.id();
  // A step the server refused ends the delete, told; one cut by the
  // connection leaves the intent to finish it.
  auto give_up = [&](std::string text) -> Result<CacheFailure> {
    if (intent && !session->broken()) (void)db::clear_intent(*cache, *intent);
    session.give_back();
    return Err(std::move(text));
  };
  if (auto stored = session->uid_store(set, kMarkDeleted); !stored) {
    return give_up("Failed to mark as deleted: " + stored.error());
  }
  // UID EXPUNGE removes this message alone; a plain EXPUNGE would also
  // remove whatever another client has marked \Deleted.
  auto expunged = session->has_capability("UIDPLUS") ? session->uid_expunge(set) : session->expunge();
  if (!expunged) return give_up("Failed to expunge: " + expunged.error());
  session.give_back();
  auto written = db::remove_cached_messages(*cache, account_id, mailbox, {uid}, intent);
  if (!written && intent) (void)db::clear_intent(*cache, *intent);
  return failure_of(written);
}

void finish_pending_intents(db::Database& db, PooledSession& session, const std::string& account_id,
                            const std::string& mailbox) {
  auto intents = db::pending_intents(db, account_id, mailbox);
  if (!intents) return;
  intents->erase(std::remove_if(intents->begin(), intents->end(),
                                [](const db::Intent& intent) { return still_running(intent.id); }),
                 intents->end());
  if (intents->empty()) return;
  auto selected = session.first([&](imap::Session& s) { return imap::select_mailbox(s, mailbox); });
  if (!selected) return;  // tried again at the next fetch
  for (const db::Intent& intent : *intents) {
    const bool replaced = intent.uid_validity != 0 && selected->uid_validity &&
                          *selected->uid_validity != intent.uid_validity;
    auto uids = imap::expand_uid_set(intent.uids);
    // Given up: the UIDs name other messages now.
    if (replaced || !uids || uids->empty()) {
      (void)db::clear_intent(db, intent.id);
      continue;
    }
    if (intent.kind == db::IntentKind::Move && !intent.copied) {
      // The copy may or may not have happened: only the originals found in
      // the target are finished; the others stay where they are.
      auto made = copies_made(*session, mailbox, intent);
      if (!made) {
        if (session->broken()) return;
        (void)db::clear_intent(db, intent.id);
        continue;
      }
      uids = std::move(*made);
      if (uids->empty()) {
        (void)db::clear_intent(db, intent.id);
        continue;
      }
    }
    auto stored =
        session->uid_store_set(imap::uid_set_text(*uids), kMarkDeletedSilently, expunge_for(*session));
    if (session->broken()) return;  // the intents stay for the next try
    if (!stored) {
      (void)db::clear_intent(db, intent.id);
      continue;
    }
    (void)db::remove_cached_messages(db, account_id, mailbox, *uids, intent.id);
  }
}

void finish_all_pending_intents(db::Database& db) {
  auto intents = db::pending_intents(db);
  if (!intents) return;
  std::vector<std::pair<std::string, std::string>> mailboxes;
  for (const db::Intent& intent : *intents) {
    std::pair<std::string, std::string> key{intent.account_id, intent.mailbox};
    if (std::find(mailboxes.begin(), mailboxes.end(), key) == mailboxes.end()) mailboxes.push_back(std::move(key));
  }
  for (const auto& [account_id, mailbox] : mailboxes) {
    auto lease = take_session(account_id);
    if (!lease) continue;  // tried again at the next start or fetch
    finish_pending_intents(db, *lease, account_id, mailbox);
  }
}

}  // namespace vantaro::mail
