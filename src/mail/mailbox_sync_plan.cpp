#include "mail/mailbox_sync_plan.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "helpers/text.hpp"
#include "imap_client/flags.hpp"

namespace vantaro::mail::sync_plan {

namespace {

db::MessageFlags server_flags(std::uint32_t uid, const std::vector<std::string>& flags) {
  const imap::SeenFlagged state = imap::flags_seen_flagged(flags);
  return {uid, state.seen, state.flagged};
}

// How many messages above the frontier there can be, at most the window:
// UIDs are given in rising order, so no more than the UIDs between it and
// the UIDNEXT the SELECT showed (the window when it showed none).
std::uint32_t room_above(const imap::SelectInfo& info, std::uint32_t frontier, Limits limits) {
  std::uint64_t room = limits.window;
  if (info.uid_next) room = *info.uid_next - 1ull > frontier ? *info.uid_next - 1ull - frontier : 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(room, limits.window));
}

// A message marked \Deleted is on its way out (a delete or a move whose
// expunge is still to come): it is not fetched into the list again.
bool marked_deleted(const imap::UidFlags& entry) {
  if (!entry.flags) return false;
  return std::any_of(entry.flags->begin(), entry.flags->end(),
                     [](const std::string& f) { return helpers::ascii_equal_ignore_case(f, "\\Deleted"); });
}

using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The ranges ascending, overlapping and adjacent ones joined, so a look-up
// is a binary search (a VANISHED list may name many single UIDs).
Ranges merged(Ranges ranges) {
  std::sort(ranges.begin(), ranges.end());
  Ranges out;
  for (const auto& r : ranges) {
    if (!out.empty() && r.first <= static_cast<std::uint64_t>(out.back().second) + 1) {
      out.back().second = std::max(out.back().second, r.second);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

bool in_ranges(const Ranges& sorted, std::uint32_t uid) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), uid,
                             [](const auto& range, std::uint32_t u) { return range.second < u; });
  return it != sorted.end() && it->first <= uid;
}

// Why the changes a QRESYNC SELECT named cannot be taken as they came, or
// nothing when they can: a mod-sequence that went back or does not fit,
// no UIDNEXT to check them against, a changed UID at or above it, or more
// cached rows named removed than the mailbox can have lost (UIDs below
// UIDNEXT that no message holds).
const char* changes_doubt(const State& state, const Select& select) {
  const imap::SelectedChanges& a = select.answer;
  if (*a.highest_modseq > kMaxModSequence) return "a mod-sequence over 63 bits";
  if (*a.highest_modseq < state.highest_modseq) return "a mod-sequence below the kept one";
  if (!a.info.uid_next || *a.info.uid_next == 0) return "no UIDNEXT";
  const std::uint32_t next = *a.info.uid_next;
  for (const imap::UidFlags& c : a.changed) {
    if (c.uid >= next) return "a changed UID at or above UIDNEXT";
  }
  if (next - 1ull < a.info.exists) return "more messages than UIDs";
  if (select.vanished_cached > next - 1ull - a.info.exists) return "more removed than EXISTS allows";
  return "";
}

}  // namespace

Limits limits_for(std::uint32_t limit) {
  Limits l;
  l.window = limit == 0 ? 100 : std::min<std::size_t>(limit, 500);
  l.list = limit == 0 ? 500 : std::min<std::size_t>(limit, 5000);
  return l;
}

State state_of(const db::StoredSyncState& stored) {
  State s;
  if (stored.row) {
    s.uid_validity = stored.row->uid_validity;
    s.frontier = stored.row->frontier;
    s.sweep_run = stored.row->sweep_run;
    s.sweep_below = stored.row->sweep_below;
    s.changes_run = stored.row->changes_run;
  }
  if (stored.kept) {
    s.modseq_validity = stored.kept->uid_validity;
    s.highest_modseq = static_cast<std::uint64_t>(stored.kept->highest_modseq);
    if (!stored.row) s.uid_validity = stored.kept->uid_validity;
  }
  return s;
}

std::optional<imap::KnownMailbox> known_for_select(const State& state, const Cached& cached, bool qresync_enabled) {
  if (!qresync_enabled || state.highest_modseq == 0 || state.modseq_validity == 0) return std::nullopt;
  imap::KnownMailbox known{state.modseq_validity, state.highest_modseq, ""};
  if (cached.lowest != 0) known.known_uids = std::to_string(cached.lowest) + ":" + std::to_string(cached.highest);
  return known;
}

AfterSelect after_select(const State& state, const Cached& cached, const Select& select, Limits limits) {
  AfterSelect out;
  const imap::SelectedChanges& a = select.answer;
  const imap::SelectInfo& info = a.info;
  out.told_identity = info.uid_validity.has_value();
  out.same_state = out.told_identity && state.uid_validity == *info.uid_validity;
  // A store of an earlier build kept no frontier: the cached maximum
  // stands in, and the listing brings whatever it hid.
  out.frontier = out.same_state && state.frontier != 0 ? state.frontier : cached.highest;

  const bool changes_came = select.asked_changes && a.highest_modseq && state.highest_modseq != 0 &&
                            out.told_identity && state.modseq_validity == *info.uid_validity;
  if (changes_came) {
    out.doubt = changes_doubt(state, select);
    out.changes_believed = *out.doubt == '\0';
  }
  if (!out.changes_believed) {
    // One listing covers the window and the listed rows with what may have
    // come above them; it shows their flags and existence.
    const std::size_t wanted =
        std::max<std::size_t>(limits.window, cached.listed.size() + room_above(info, out.frontier, limits));
    out.listing = static_cast<std::uint32_t>(std::min<std::size_t>(info.exists, wanted));
    return out;
  }
  // The server named what changed since the kept mod-sequence: the flags
  // of changed messages (new ones among them) and the removed UIDs, taken
  // only within the cached span the SELECT sent.
  for (const imap::UidFlags& c : a.changed) {
    if (c.flags && c.uid >= cached.lowest && c.uid <= cached.highest) {
      out.found.flags.push_back(server_flags(c.uid, *c.flags));
    }
  }
  for (auto [low, high] : a.vanished) {
    low = std::max(low, cached.lowest);
    high = std::min(high, cached.highest);
    if (low <= high && cached.lowest != 0) out.found.gone.emplace_back(low, high);
  }
  // Every new message raises the mod-sequence: with it moved, the newest
  // messages above the frontier are listed. Rows that went leave room in
  // the window that new messages or the next-older ones fill: when new
  // ones cannot, the whole window is listed, which names the older ones.
  out.found.gone = merged(std::move(out.found.gone));
  std::size_t remaining = 0;
  for (const db::MessageFlags& row : cached.listed) {
    if (!in_ranges(out.found.gone, row.uid)) ++remaining;
  }
  const bool moved = *a.highest_modseq != state.highest_modseq;
  const std::size_t room = moved ? room_above(info, out.frontier, limits) : 0;
  const std::size_t want = std::min<std::size_t>(limits.window, info.exists);
  const std::size_t wanted = want > remaining + room ? want : room;
  out.listing = static_cast<std::uint32_t>(std::min<std::size_t>(info.exists, wanted));
  return out;
}

std::uint32_t listing_floor(const Select& select, std::uint32_t asked, const std::vector<imap::UidFlags>& answer) {
  if (answer.empty()) return 0;
  if (answer.size() == asked && asked == select.answer.info.exists) return 1;
  std::uint32_t lowest = answer.front().uid;
  for (const imap::UidFlags& e : answer) lowest = std::min(lowest, e.uid);
  return lowest;
}

AfterListing after_listing(const AfterSelect& selected, const Select& select, std::uint32_t asked,
                           const std::vector<imap::UidFlags>& answer, const std::vector<db::MessageFlags>& covered,
                           Limits limits, db::ServerState& found) {
  AfterListing out;
  const imap::SelectInfo& info = select.answer.info;
  // UIDs start at 1 and rise strictly with message numbers, so no UID is
  // below its number; none reaches UIDNEXT.
  out.believed = true;
  std::uint32_t previous = 0;
  for (const imap::UidFlags& e : answer) {
    if (e.seq != 0 && e.uid < e.seq) {
      out.doubt = "a UID below its message number";
    } else if (e.uid <= previous) {
      out.doubt = "UIDs that do not rise";
    } else if (info.uid_next && e.uid >= *info.uid_next) {
      out.doubt = "a UID at or above UIDNEXT";
    }
    if (*out.doubt != '\0') {
      out.believed = false;
      break;
    }
    previous = e.uid;
  }
  for (const imap::UidFlags& e : answer) {
    out.lowest = out.lowest == 0 ? e.uid : std::min(out.lowest, e.uid);
    out.highest = std::max(out.highest, e.uid);
  }
  // Rows are judged gone only in a mailbox whose identity the server told,
  // so an answer that is not a mailbox's never empties the cache.
  out.full = out.believed && selected.told_identity && answer.size() == asked;
  out.whole = out.full && asked == info.exists;
  if (out.full) compare(covered, answer, found);

  // New: above the frontier, or among the newest of the window, without a
  // cached row and not marked \Deleted; the newest of them, as many as the
  // window.
  std::unordered_set<std::uint32_t> cached;
  cached.reserve(covered.size());
  for (const db::MessageFlags& row : covered) cached.insert(row.uid);
  const std::size_t window_from = answer.size() > limits.window ? answer.size() - limits.window : 0;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    const std::uint32_t uid = answer[i].uid;
    if (cached.count(uid) || marked_deleted(answer[i])) continue;
    if (uid > selected.frontier || (out.believed && i >= window_from)) out.fresh.push_back(uid);
  }
  std::sort(out.fresh.begin(), out.fresh.end());
  out.fresh.erase(std::unique(out.fresh.begin(), out.fresh.end()), out.fresh.end());
  if (out.fresh.size() > limits.window) out.fresh.erase(out.fresh.begin(), out.fresh.end() - limits.window);
  return out;
}

void compare(const std::vector<db::MessageFlags>& cached, const std::vector<imap::UidFlags>& answered,
             db::ServerState& found) {
  std::unordered_map<std::uint32_t, const std::optional<std::vector<std::string>>*> on_server;
  on_server.reserve(answered.size());
  for (const imap::UidFlags& a : answered) on_server.emplace(a.uid, &a.flags);
  for (const db::MessageFlags& row : cached) {
    auto at = on_server.find(row.uid);
    if (at == on_server.end()) {
      found.gone.emplace_back(row.uid, row.uid);
      continue;
    }
    if (!*at->second) continue;  // there, its flags not told
    const db::MessageFlags now = server_flags(row.uid, **at->second);
    if (now.seen != row.seen || now.flagged != row.flagged) found.flags.push_back(now);
  }
}

bool swept_in_this_run(const State& state, const Run& run, const AfterSelect& selected) {
  return selected.same_state && state.sweep_run >= run.started;
}

bool first_changes_asked(const State& state, const Select& select, const AfterSelect& selected) {
  return select.asked_changes && !(selected.same_state && state.changes_run != 0);
}

std::uint32_t sweep_from(const State& state, const Run& run, const Cached& cached, const AfterSelect& selected,
                         const AfterListing* listing) {
  if (!selected.told_identity || cached.highest == 0) return 0;
  const std::uint32_t all = static_cast<std::uint32_t>(std::min<std::uint64_t>(cached.highest + 1ull, 0xFFFFFFFFull));
  // A listing that contradicts itself compared nothing: every row is
  // compared in steps instead, whatever this run did before.
  if (listing && !listing->believed) return all;
  // One that left numbers unanswered (the mailbox changing meanwhile) is
  // judged by the next fetch.
  if (listing && !listing->full) return 0;
  const bool this_run = swept_in_this_run(state, run, selected);
  if (this_run && state.sweep_below == 0) return 0;
  if (listing && listing->whole) return 0;
  const std::uint32_t top = listing && listing->full && listing->lowest != 0 ? listing->lowest : all;
  return this_run ? std::min(state.sweep_below, top) : top;
}

void finish(const State& state, const Run& run, const Select& select, const AfterSelect& selected,
            const AfterListing* listing, std::uint32_t sweep_started, std::uint32_t sweep_left,
            db::ServerState& found) {
  const imap::SelectedChanges& a = select.answer;
  if (!selected.told_identity) return;
  const std::uint32_t validity = *a.info.uid_validity;
  const bool kept_here = state.highest_modseq != 0 && state.modseq_validity == validity;

  // Every cached row was compared: by a listing down to the first message,
  // or by one over the newest and the steps of this run's sweep.
  const bool this_run = swept_in_this_run(state, run, selected);
  const bool all_compared = listing && listing->full && (listing->whole || sweep_left == 0);
  if (a.highest_modseq && *a.highest_modseq <= kMaxModSequence &&
      (selected.changes_believed || all_compared)) {
    if (!(kept_here && state.highest_modseq == *a.highest_modseq)) {
      found.highest_modseq.emplace(validity, static_cast<std::int64_t>(*a.highest_modseq));
    }
  } else if (state.highest_modseq != 0 &&
             (*selected.doubt != '\0' || (a.highest_modseq && *a.highest_modseq > kMaxModSequence))) {
    found.forget_modseq = true;
  }

  db::MailboxSyncRow next;
  next.uid_validity = validity;
  next.frontier = selected.frontier;
  if (listing && listing->believed) next.frontier = std::max(next.frontier, listing->highest);
  // A sweep of an earlier run is begun anew in this one; with no step
  // sent, nothing was left to compare (or a listing compared it all).
  next.sweep_run = this_run ? state.sweep_run : run.started;
  next.sweep_below = sweep_started != 0 ? sweep_left : 0;
  next.changes_run = first_changes_asked(state, select, selected) ? run.started : state.changes_run;
  const bool same = selected.same_state && state.frontier == next.frontier && state.sweep_run == next.sweep_run &&
                    state.sweep_below == next.sweep_below && state.changes_run == next.changes_run;
  if (!same) found.sync = next;
}

}  // namespace vantaro::mail::sync_plan
