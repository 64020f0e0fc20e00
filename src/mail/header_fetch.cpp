#include "mail/header_fetch.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helpers/text.hpp"
#include "imap_client/flags.hpp"
#include "imap_client/uid_sets.hpp"
#include "mail/mailbox_sync_plan.hpp"
#include "mail/message_actions.hpp"
#include "mail/header_charset.hpp"
#include "mail/message_decoding.hpp"
#include "mail/session_pool.hpp"
#include "sorting/classification.hpp"

namespace vantaro::mail {

namespace {

// The body structure names the charset raw 8-bit header text is read in.
constexpr const char* kHeaderItems = "(UID FLAGS BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])";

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

// This run of the program, for the sweep kept in the store: the time of
// the first fetch in it.
sync_plan::Run this_run() {
  static const std::int64_t started = std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count();
  return sync_plan::Run{started};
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
    sync_plan::compare(rows, answered, state);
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
// `asked_changes` tells whether the SELECT carried what is known.
Result<imap::SelectedChanges> select_for_fetch(imap::Session& s, const std::string& mailbox,
                                               const sync_plan::State& state, const sync_plan::Cached& span,
                                               bool& asked_changes) {
  asked_changes = false;
  const bool offered = s.has_capability("QRESYNC");
  if (offered && !s.qresync_enabled()) {
    auto enabled = s.enable_qresync();
    if (!enabled && s.broken()) return std::move(enabled).take_error();
  }
  if (offered) {
    const std::optional<imap::KnownMailbox> known = sync_plan::known_for_select(state, span, s.qresync_enabled());
    asked_changes = known.has_value();
    return s.select_changes(mailbox, known);
  }
  auto plain = s.select(mailbox);
  if (!plain) return std::move(plain).take_error();
  imap::SelectedChanges out;
  out.info = std::move(*plain);
  return out;
}

// The step that reads the newest messages' UIDs and flags (a FETCH by
// message number); the user is shown the name it has always had.
constexpr const char* kNewestFlagsStep = "UID SEARCH";
sync_plan::Cached cached_span(const db::StoredSyncState& stored) {
  sync_plan::Cached span;
  span.lowest = stored.lowest_uid;
  span.highest = stored.highest_uid;
  return span;
}

// The fetch's steps on the server and in the store, on a session with
// nothing selected yet, as the planner decides them; the outcome, and the
// step that failed with its error, go into `result`.
void fetch_on_session(db::Database& db, PooledSession& session, const std::string& account_id,
                      const std::string& mailbox, std::uint32_t limit, HeaderFetch& result) {
  auto failed = [&](const char* step, std::string error) {
    result.outcome = HeaderFetch::Outcome::StepFailed;
    result.failed_step = step;
    result.error = std::move(error);
  };
  finish_pending_intents(db, session, account_id, mailbox);
  const sync_plan::Limits limits = sync_plan::limits_for(limit);
  const sync_plan::Run run = this_run();
  db::StoredSyncState stored = db::read_sync_state(db, account_id, mailbox);
  sync_plan::State state = sync_plan::state_of(stored);
  sync_plan::Select select;
  auto selected = session.first([&](imap::Session& s) {
    return select_for_fetch(s, mailbox, state, cached_span(stored), select.asked_changes);
  });
  if (!selected) {
    // A SELECT that carried the kept mod-sequence and failed (an answer
    // too large, a refusal) drops it: the next fetch compares in full, so
    // no answer leaves a mailbox that never syncs again.
    if (select.asked_changes) {
      db::ServerState drop;
      drop.forget_modseq = true;
      (void)db::apply_server_state(db, account_id, mailbox, drop);
    }
    return failed("SELECT", selected.error());
  }
  select.answer = std::move(*selected);
  const imap::SelectInfo& info = select.answer.info;
  // A mailbox with a new UIDVALIDITY has lost its cached rows and what was
  // kept of it, and the fetch starts anew. Noting the value is the fetch's
  // first store write, so a store that cannot take it fails as the header
  // transaction does.
  if (info.uid_validity) {
    auto noted = db::note_uid_validity(db, account_id, mailbox, *info.uid_validity);
    if (!noted) return failed("DB transaction", noted.error());
    if (*noted == db::MailboxIdentity::Changed) {
      stored = db::read_sync_state(db, account_id, mailbox);
      state = sync_plan::state_of(stored);
    }
  }
  sync_plan::Cached cached = cached_span(stored);
  cached.listed = db::cached_flags(db, account_id, mailbox, limits.list);
  if (!cached.listed.empty()) cached.highest = std::max(cached.highest, cached.listed.front().uid);
  if (!select.answer.vanished.empty()) {
    select.vanished_cached = db::count_cached_in(db, account_id, mailbox, select.answer.vanished);
  }

  sync_plan::AfterSelect after = sync_plan::after_select(state, cached, select, limits);
  db::ServerState& found = after.found;
  std::optional<sync_plan::AfterListing> listing;
  if (after.listing > 0) {
    // The newest messages by number from the end the SELECT gave: their
    // UIDs and flags, in short lines whatever the mailbox's size.
    auto newest = session->newest_flags(info.exists, after.listing);
    if (!newest) return failed(kNewestFlagsStep, newest.error());
    const std::uint32_t floor = sync_plan::listing_floor(select, after.listing, *newest);
    const std::vector<db::MessageFlags> covered =
        floor == 0 ? std::vector<db::MessageFlags>{}
                   : db::cached_flags(db, account_id, mailbox, kMaxCompared, std::nullopt, floor);
    listing = sync_plan::after_listing(after, select, after.listing, *newest, covered, limits, found);
  }
  const sync_plan::AfterListing* listed = listing ? &*listing : nullptr;
  const bool first_in_run = !sync_plan::swept_in_this_run(state, run, after);
  const std::uint32_t sweep_start = sync_plan::sweep_from(state, run, cached, after, listed);
  std::uint32_t sweep_left = 0;
  if (sweep_start != 0) {
    auto left = sweep_older(db, *session, account_id, mailbox, sweep_start, found);
    if (!left) return failed("FETCH", left.error());
    sweep_left = *left;
  }
  sync_plan::finish(state, run, select, after, listed, sweep_start, sweep_left, found);

  std::vector<imap::FetchItem> headers;
  const bool any_new = listing && !listing->fresh.empty();
  if (any_new) {
    auto fetched = session->uid_fetch(newest_uid_set(listing->fresh, limits.window), kHeaderItems);
    if (!fetched) return failed("FETCH", fetched.error());
    headers = std::move(*fetched);
  }
  const bool corrections = !found.flags.empty() || !found.gone.empty() || found.highest_modseq ||
                           found.forget_modseq || found.sync;
  if (corrections || !headers.empty()) {
    if (auto stored_now = store_findings(db, account_id, mailbox, found, headers); !stored_now) {
      return failed("DB transaction", stored_now.error());
    }
  }
  // A server that begins to keep mod-sequences for a large mailbox (Dovecot
  // does when a session first asks for them) makes every later SELECT of it
  // in that session slow, for as long as the session lives; sessions opened
  // afterwards are not. So the session that started the keeping is logged
  // out rather than pooled: once for each large mailbox in a run of the
  // program (a session asking for them afterwards is not slowed).
  // The first SELECT that asks a large mailbox what changed since a kept
  // mod-sequence has Dovecot build what it answers that from, and leaves
  // its session as slow (some 50 ms a SELECT of 100,000 messages, against
  // 1 ms in sessions opened afterwards, in this run or the next): that
  // session is not pooled either.
  const bool began_keeping = state.highest_modseq == 0 && found.highest_modseq && first_in_run;
  if (info.exists >= kLargeMailbox && (began_keeping || sync_plan::first_changes_asked(state, select, after))) {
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
