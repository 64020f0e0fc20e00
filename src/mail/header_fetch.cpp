#include "mail/header_fetch.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helpers/text.hpp"
#include "imap_client/flags.hpp"
#include "imap_client/uid_sets.hpp"
#include "mail/header_charset.hpp"
#include "mail/message_decoding.hpp"
#include "mail/session_pool.hpp"
#include "sorting/classification.hpp"

namespace vantaro::mail {

namespace {

// The body structure names the charset raw 8-bit header text is read in.
constexpr const char* kHeaderItems = "(UID FLAGS BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])";

// UIDs fetched in one run: 100 for a limit of 0, else at most 500.
std::size_t fetch_cap(std::uint32_t limit) {
  return limit == 0 ? 100 : std::min<std::size_t>(limit, 500);
}

// The newest `cap` UIDs, ascending, as one comma-joined set.
std::string newest_uid_set(std::vector<std::uint32_t> uids, std::size_t cap) {
  std::sort(uids.begin(), uids.end());
  const std::size_t first = uids.size() > cap ? uids.size() - cap : 0;
  std::string set;
  for (std::size_t i = first; i < uids.size(); ++i) {
    if (!set.empty()) set.push_back(',');
    set += std::to_string(uids[i]);
  }
  return set;
}

// The number of cached rows the list shows: 500 for a limit of 0, else at
// most 5000.
std::size_t list_cap(std::uint32_t limit) {
  return limit == 0 ? 500 : std::min<std::size_t>(limit, 5000);
}

// How many messages above the cached maximum there can be, at most the
// fetch cap: UIDs are given in rising order, so no more than the UIDs
// between it and the UIDNEXT the SELECT showed (the cap when it showed none).
std::uint32_t new_at_most(const imap::SelectInfo& info, std::optional<std::uint32_t> max_uid, std::size_t cap) {
  std::uint64_t room = cap;
  if (info.uid_next && max_uid) room = *info.uid_next > *max_uid ? *info.uid_next - 1ull - *max_uid : 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(room, cap));
}

// The cached rows older than the list are compared with the server once in
// each run of the program, `kSweepStep` UIDs to a command and at most
// `kSweepStepsPerFetch` commands to a fetch, so a large cache is covered
// over a few fetches and no fetch waits long for it.
constexpr std::size_t kSweepStep = 2000;
constexpr std::size_t kSweepStepsPerFetch = 5;
// Messages from which a mailbox counts as large (see the end of
// `fetch_on_session`).
constexpr std::uint32_t kLargeMailbox = 10000;
// At most this many cached rows are compared with the newest messages.
constexpr std::size_t kMaxCompared = 1000000;

// Per account and mailbox, the UID below which cached rows are still to be
// compared in this run; 0 once all are.
std::mutex sweep_mutex;
std::map<std::pair<std::string, std::string>, std::uint32_t> sweep_below;

std::optional<std::uint32_t> sweep_cursor(const std::string& account_id, const std::string& mailbox) {
  const std::lock_guard<std::mutex> lock(sweep_mutex);
  auto at = sweep_below.find({account_id, mailbox});
  if (at == sweep_below.end()) return std::nullopt;
  return at->second;
}

void set_sweep_cursor(const std::string& account_id, const std::string& mailbox, std::uint32_t below) {
  const std::lock_guard<std::mutex> lock(sweep_mutex);
  sweep_below[{account_id, mailbox}] = below;
}

// The mailboxes whose mod-sequence keeping began in this run (see the end of
// `fetch_on_session`); true the first time for each.
std::set<std::pair<std::string, std::string>> keeping_began;

bool first_keeping_in_run(const std::string& account_id, const std::string& mailbox) {
  const std::lock_guard<std::mutex> lock(sweep_mutex);
  return keeping_began.emplace(account_id, mailbox).second;
}

void forget_sweep_cursor(const std::string& account_id, const std::string& mailbox) {
  const std::lock_guard<std::mutex> lock(sweep_mutex);
  sweep_below.erase({account_id, mailbox});
}

db::MessageFlags server_flags(std::uint32_t uid, const std::vector<std::string>& flags) {
  const imap::SeenFlagged state = imap::flags_seen_flagged(flags);
  return {uid, state.seen, state.flagged};
}

// What the fetch found: the corrections of cached rows, the new UIDs to
// fetch, and where the sweep of the older rows stands afterwards.
struct Findings {
  db::ServerState state;
  std::vector<std::uint32_t> fresh;
  std::optional<std::uint32_t> sweep_below;  // set when the sweep moved
};

// Compares cached rows with what the server answered for them: a row whose
// flags differ is corrected; a row the answer does not name is gone.
// `answered` must hold every message the server has among the UIDs of
// `cached`.
void compare(const std::vector<db::MessageFlags>& cached, const std::vector<imap::UidFlags>& answered,
             db::ServerState& state) {
  std::unordered_map<std::uint32_t, const std::optional<std::vector<std::string>>*> on_server;
  for (const imap::UidFlags& a : answered) on_server.emplace(a.uid, &a.flags);
  for (const db::MessageFlags& row : cached) {
    auto at = on_server.find(row.uid);
    if (at == on_server.end()) {
      state.gone.emplace_back(row.uid, row.uid);
      continue;
    }
    if (!*at->second) continue;  // there, its flags not told
    const db::MessageFlags now = server_flags(row.uid, **at->second);
    if (now.seen != row.seen || now.flagged != row.flagged) state.flags.push_back(now);
  }
}

// The UIDs of `answered` above the cached maximum.
void note_fresh(const std::vector<imap::UidFlags>& answered, std::optional<std::uint32_t> max_uid,
                std::vector<std::uint32_t>& fresh) {
  for (const imap::UidFlags& a : answered) {
    if (!max_uid || a.uid > *max_uid) fresh.push_back(a.uid);
  }
}

// The older cached rows, below `below`, compared in steps: UID FETCH of
// their exact UIDs (so the answer grows with the rows, never with the
// mailbox), each answer naming the ones the server still has. Gives the
// UID below which rows are left for the next fetch (0 when none is).
Result<std::uint32_t> sweep_older(db::Database& db, imap::Session& session, const std::string& account_id,
                                  const std::string& mailbox, std::uint32_t below, db::ServerState& state) {
  for (std::size_t step = 0; step < kSweepStepsPerFetch && below > 1; ++step) {
    const std::vector<db::MessageFlags> rows = db::cached_flags(db, account_id, mailbox, kSweepStep, below);
    if (rows.empty()) return 0u;
    std::vector<std::uint32_t> uids;
    uids.reserve(rows.size());
    for (const db::MessageFlags& row : rows) uids.push_back(row.uid);
    auto fetched = session.uid_fetch(imap::uid_set_text(std::move(uids)), "(FLAGS)");
    if (!fetched) return std::move(fetched).take_error();
    std::vector<imap::UidFlags> answered;
    answered.reserve(fetched->size());
    for (imap::FetchItem& item : *fetched) {
      if (item.uid) answered.push_back({*item.uid, std::move(item.flags)});
    }
    compare(rows, answered, state);
    if (rows.size() < kSweepStep) return 0u;
    below = rows.back().uid;
  }
  return below > 1 ? below : 0u;
}

// Stores the fetch's findings in one transaction that takes the write lock
// at once: the corrections of cached rows and the kept mod-sequence, then
// every fetched header (each store reads the row's folder before it writes,
// and a deferred transaction that has read cannot take the lock later while
// another connection writes). The sorting tables are read once for all of
// the headers, and the store's statements are prepared once. A header
// without a UID or a header section is skipped. A store that fails (a full
// disk, a read-only or locked store) rolls the whole transaction back and
// gives the engine's text, as does a failing COMMIT: it is stored all
// together or not at all, a failure is never told as a load, and the next
// fetch finds the same differences again.
Result<void> store_findings(db::Database& db, const std::string& account_id, const std::string& mailbox,
                            const db::ServerState& state, const std::vector<imap::FetchItem>& items) {
  auto tx = db::Transaction::begin(db, true);
  if (!tx) return std::move(tx).take_error();
  if (auto applied = db::apply_server_state(db, account_id, mailbox, state); !applied) return applied;
  if (!items.empty()) {
    const sorting::TransactionClassifier classifier(db);
    const db::HeaderClassifier classify = sorting::header_classifier(classifier);
    db::HeaderRowWriter writer(db);
    for (const imap::FetchItem& item : items) {
      const std::string* section = item.section_starting("BODY[HEADER");
      if (!item.uid || section == nullptr) continue;
      const imap::SeenFlagged flags = item.flags ? imap::flags_seen_flagged(*item.flags) : imap::SeenFlagged{};
      ListedFields fields = extract_listed_fields(*section, listed_header_charset(item));
      db::HeaderRow row;
      row.account_id = account_id;
      row.mailbox = mailbox;
      row.uid = *item.uid;
      row.subject = std::move(fields.subject);
      row.from_addr = std::move(fields.from);
      row.date = std::move(fields.date);
      row.seen = flags.seen;
      row.flagged = flags.flagged;
      if (auto written = writer.write(row, classify); !written) return written;  // rolled back
    }
  }
  if (auto committed = tx->commit(); !committed) return committed;
  return Ok();
}

// SELECT, asking for what changed since the kept mod-sequence where the
// server offers QRESYNC (enabled once per session, before its first SELECT
// by a fetch, so a later fetch on the session needs no more round trips
// than before; a server that refuses it is asked plainly); with nothing
// kept yet, for the highest mod-sequence to keep; else a plain SELECT.
Result<imap::SelectedChanges> select_for_fetch(imap::Session& s, const std::string& mailbox,
                                               const std::optional<db::KeptModSequence>& kept) {
  const bool offered = s.has_capability("QRESYNC");
  if (offered && !s.qresync_enabled()) {
    auto enabled = s.enable_qresync();
    if (!enabled && s.broken()) return std::move(enabled).take_error();
  }
  if (offered) {
    std::optional<imap::KnownMailbox> known;
    if (kept && s.qresync_enabled()) {
      known = imap::KnownMailbox{kept->uid_validity, static_cast<std::uint64_t>(kept->highest_modseq), ""};
      if (kept->lowest_uid != 0) {
        known->known_uids = std::to_string(kept->lowest_uid) + ":" + std::to_string(kept->highest_uid);
      }
    }
    return s.select_changes(mailbox, known);
  }
  auto plain = s.select(mailbox);
  if (!plain) return std::move(plain).take_error();
  imap::SelectedChanges out;
  out.info = std::move(*plain);
  return out;
}

// The fetch's steps on the server and in the store, on a session with
// nothing selected yet; the outcome, and the step that failed with its
// error, go into `result`.
void fetch_on_session(db::Database& db, PooledSession& session, const std::string& account_id,
                      const std::string& mailbox, std::uint32_t limit, HeaderFetch& result) {
  auto failed = [&](const char* step, std::string error) {
    result.outcome = HeaderFetch::Outcome::StepFailed;
    result.failed_step = step;
    result.error = std::move(error);
  };
  const std::optional<db::KeptModSequence> kept = db::kept_mod_sequence(db, account_id, mailbox);
  auto selected = session.first([&](imap::Session& s) { return select_for_fetch(s, mailbox, kept); });
  if (!selected) return failed("SELECT", selected.error());
  const imap::SelectInfo& info = selected->info;
  // A mailbox with a new UIDVALIDITY has lost its cached rows, and the
  // fetch starts anew. Noting the value is the fetch's first store write,
  // so a store that cannot take it fails as the header transaction does.
  bool same_mailbox = false;
  if (info.uid_validity) {
    auto noted = db::note_uid_validity(db, account_id, mailbox, *info.uid_validity);
    if (!noted) return failed("DB transaction", noted.error());
    same_mailbox = *noted == db::MailboxIdentity::Same;
    // Rows cached under the new value are compared afresh in this run.
    if (*noted == db::MailboxIdentity::Changed) forget_sweep_cursor(account_id, mailbox);
  }

  // The rows the list shows, newest first; the first is the cached maximum.
  const std::vector<db::MessageFlags> listed = db::cached_flags(db, account_id, mailbox, list_cap(limit));
  const std::optional<std::uint32_t> max_uid =
      listed.empty() ? std::nullopt : std::optional<std::uint32_t>(listed.front().uid);
  const std::size_t cap = fetch_cap(limit);
  Findings found;
  const bool changes_known = same_mailbox && kept && selected->highest_modseq && session->qresync_enabled() &&
                             info.uid_validity == kept->uid_validity;
  if (changes_known) {
    // The server named what changed since the kept mod-sequence: the flags
    // of changed messages (new ones among them) and the removed UIDs.
    for (const imap::UidFlags& c : selected->changed) {
      if (max_uid && c.uid <= *max_uid && c.flags) found.state.flags.push_back(server_flags(c.uid, *c.flags));
    }
    found.state.gone = selected->vanished;
    // Every new message raises the highest mod-sequence: with it unchanged
    // there is nothing new to look for.
    if (*selected->highest_modseq != static_cast<std::uint64_t>(kept->highest_modseq) || listed.empty()) {
      auto newest = session->newest_flags(info.exists, new_at_most(info, max_uid, cap));
      if (!newest) return failed("UID SEARCH", newest.error());
      note_fresh(*newest, max_uid, found.fresh);
      found.state.highest_modseq.emplace(*info.uid_validity, static_cast<std::int64_t>(*selected->highest_modseq));
    }
  } else {
    // One command covers the newest messages, as many as the listed rows
    // and the new ones the fetch may take together: their UIDs and flags,
    // by message number from the end the SELECT gave. Message numbers run in
    // UID order, so a full answer holds every message from its lowest UID
    // up: a listed row at or above it that the answer does not name is
    // gone, and when the answer reaches the first message every row it does
    // not name is.
    const std::size_t span =
        std::min<std::size_t>(info.exists, listed.size() + new_at_most(info, max_uid, cap));
    auto newest = session->newest_flags(info.exists, static_cast<std::uint32_t>(span));
    if (!newest) return failed("UID SEARCH", newest.error());
    note_fresh(*newest, max_uid, found.fresh);
    // Rows are judged gone only in a mailbox whose identity the server
    // told, so an answer that is not a mailbox's never empties the cache.
    const bool full = info.uid_validity && newest->size() == span;
    const bool whole = full && span == info.exists;
    bool swept = false;
    if (full) {
      const std::uint32_t lowest = whole || newest->empty() ? 1 : newest->front().uid;
      const std::vector<db::MessageFlags> covered =
          db::cached_flags(db, account_id, mailbox, kMaxCompared, std::nullopt, lowest);
      compare(covered, *newest, found.state);
      std::uint32_t below = whole ? 0 : sweep_cursor(account_id, mailbox).value_or(lowest);
      if (below != 0) {
        auto left = sweep_older(db, *session, account_id, mailbox, std::min(below, lowest), found.state);
        if (!left) return failed("FETCH", left.error());
        below = *left;
      }
      found.sweep_below = below;
      swept = below == 0;
    }
    // The mod-sequence is kept only once every cached row was compared, so
    // that what changed before it is never passed over.
    if (swept && selected->highest_modseq && info.uid_validity) {
      found.state.highest_modseq.emplace(*info.uid_validity, static_cast<std::int64_t>(*selected->highest_modseq));
    }
  }
  if (found.state.highest_modseq && kept && found.state.highest_modseq->first == kept->uid_validity &&
      found.state.highest_modseq->second == kept->highest_modseq) {
    found.state.highest_modseq.reset();  // nothing to write
  }

  std::vector<imap::FetchItem> headers;
  const bool any_new = !found.fresh.empty();
  if (any_new) {
    auto fetched = session->uid_fetch(newest_uid_set(std::move(found.fresh), cap), kHeaderItems);
    if (!fetched) return failed("FETCH", fetched.error());
    headers = std::move(*fetched);
  }
  const bool corrections = !found.state.flags.empty() || !found.state.gone.empty() || found.state.highest_modseq;
  if (corrections || !headers.empty()) {
    if (auto stored = store_findings(db, account_id, mailbox, found.state, headers); !stored) {
      return failed("DB transaction", stored.error());
    }
  }
  if (found.sweep_below) set_sweep_cursor(account_id, mailbox, *found.sweep_below);
  // A server that begins to keep mod-sequences for a large mailbox (Dovecot
  // does when a session first asks for them) makes every later SELECT of it
  // in that session slow, for as long as the session lives; sessions opened
  // afterwards are not. So the session that started the keeping is logged
  // out rather than pooled: once for each large mailbox in a run of the
  // program (a session asking for them afterwards is not slowed).
  if (!kept && found.state.highest_modseq && info.exists >= kLargeMailbox &&
      first_keeping_in_run(account_id, mailbox)) {
    session->logout();
  }
  result.outcome = any_new ? HeaderFetch::Outcome::Loaded : HeaderFetch::Outcome::NothingNew;
}

}  // namespace

HeaderFetch fetch_new_headers(db::Database& db, const std::string& account_id, const std::string& mailbox,
                              std::uint32_t limit) {
  HeaderFetch result;
  if (auto lease = take_session(account_id); !lease) {
    result.outcome = HeaderFetch::Outcome::Unavailable;
    result.error = lease.error();
  } else {
    fetch_on_session(db, *lease, account_id, mailbox, limit, result);
  }  // the session is back in the pool
  // The list as the fetch left it: with the stored headers, without the
  // rows a changed UIDVALIDITY dropped, else as it was.
  result.headers = db::list_cached_headers(db, account_id, mailbox, limit);
  return result;
}

}  // namespace vantaro::mail
