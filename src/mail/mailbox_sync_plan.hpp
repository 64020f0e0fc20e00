// The header fetch's decisions, apart from its I/O: from what the store
// keeps of a mailbox (its sync state and cached rows) and what the server
// answers (the SELECT, the listing of the newest messages by number, the
// comparison of older rows in steps), which commands to send, which cached
// rows to correct or drop, which UIDs to fetch and what to keep for the
// next fetch. Every function here is pure, so the decisions are tested as
// tables of rows and answers; `fetch_new_headers` (header_fetch.hpp) runs
// them against the session and the store.
//
// The list is the newest messages of the server's mailbox, as many as the
// window (the fetch cap): new headers are the UIDs above the frontier (the
// highest UID a listing of the fetch itself named) and any UID a listing
// names among the newest of the window that has no cached row, so neither
// a row written by a move, a copy or another instance, nor messages that
// went elsewhere, hide or shrink anything. An answer that contradicts
// itself is never read as removals: it only makes the fetch compare the
// cached rows in steps, and a kept mod-sequence it brought is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "db/message_cache_sync.hpp"
#include "imap_client/session.hpp"

namespace vantaro::mail::sync_plan {

// The highest mod-sequence there can be: RFC 7162 makes it a 63-bit
// number, and the store keeps it as a signed 64-bit one.
inline constexpr std::uint64_t kMaxModSequence = 0x7FFFFFFFFFFFFFFFull;

// The window (UIDs fetched in one run, the newest messages the list holds:
// 100 for a limit of 0, else the limit and at most 500) and the list (rows
// read from the cache: 500 for a limit of 0, else at most 5000).
struct Limits {
  std::size_t window = 100;
  std::size_t list = 500;
};
Limits limits_for(std::uint32_t limit);

// What the store keeps of the mailbox as the fetch starts.
struct State {
  std::uint32_t uid_validity = 0;  // of the frontier and the sweep; 0: none kept
  std::uint32_t frontier = 0;      // 0: none kept (a store of an earlier build)
  std::int64_t sweep_run = 0;      // start of the run that began the sweep
  std::uint32_t sweep_below = 0;   // 0: every older row compared in that run
  std::int64_t changes_run = 0;    // start of the run that first asked for changes; 0: none did
  std::uint32_t modseq_validity = 0;
  std::uint64_t highest_modseq = 0;  // 0: none kept
};
State state_of(const db::StoredSyncState& stored);

// The cached rows: the newest ones the list shows (highest UID first, at
// most the list cap) and the span of all of them (0 without rows).
struct Cached {
  std::vector<db::MessageFlags> listed;
  std::uint32_t lowest = 0;
  std::uint32_t highest = 0;
};

// This run of the program: when it started (microseconds since the epoch).
// A sweep begun by a run that started at or after it counts as its own.
struct Run {
  std::int64_t started = 0;
};

// What the SELECT asks with QRESYNC: the kept mod-sequence and the span of
// the cached UIDs; nothing without a kept one or without QRESYNC enabled.
std::optional<imap::KnownMailbox> known_for_select(const State& state, const Cached& cached, bool qresync_enabled);

// The SELECT as it went: its answer, whether it carried what is known, and
// how many cached rows lie in the ranges its VANISHED names.
struct Select {
  imap::SelectedChanges answer;
  bool asked_changes = false;
  std::size_t vanished_cached = 0;
};

struct AfterSelect {
  bool told_identity = false;     // the SELECT gave a UIDVALIDITY
  bool same_state = false;        // the kept state is of that UIDVALIDITY
  bool changes_believed = false;  // the SELECT's changes are taken as they came
  const char* doubt = "";         // why changes that came were not believed
  std::uint32_t frontier = 0;     // the frontier the fetch starts from
  std::uint32_t listing = 0;      // newest messages to list by number; 0: none
  db::ServerState found;          // the corrections the SELECT's changes give
};
AfterSelect after_select(const State& state, const Cached& cached, const Select& select, Limits limits);

// The UID from which the cached rows are to be read to judge a listing:
// 1 when it reached the mailbox's first message, else its lowest UID (0
// for an empty listing).
std::uint32_t listing_floor(const Select& select, std::uint32_t asked, const std::vector<imap::UidFlags>& answer);

struct AfterListing {
  bool believed = false;  // the UIDs rise with the numbers and none is below its own
  bool full = false;      // believed, one entry per number asked, in a mailbox that told its identity
  bool whole = false;     // full and down to the first message
  const char* doubt = "";
  std::uint32_t lowest = 0;  // lowest and highest UID listed
  std::uint32_t highest = 0;
  std::vector<std::uint32_t> fresh;  // UIDs to fetch, ascending, at most the window
};
// `answer`: the listing's entries in message-number order; `covered`: the
// cached rows from `listing_floor` up. Corrections go into `found`.
AfterListing after_listing(const AfterSelect& selected, const Select& select, std::uint32_t asked,
                           const std::vector<imap::UidFlags>& answer, const std::vector<db::MessageFlags>& covered,
                           Limits limits, db::ServerState& found);

// Cached rows against what the server answered for exactly their UIDs: a
// row whose flags differ is corrected, a row the answer does not name is
// gone.
void compare(const std::vector<db::MessageFlags>& cached, const std::vector<imap::UidFlags>& answered,
             db::ServerState& found);

// True when the sweep of the older rows was begun in this run (by this
// process or by another that started after it): the run's first fetch of
// the mailbox has been made.
bool swept_in_this_run(const State& state, const Run& run, const AfterSelect& selected);

// True when this fetch's SELECT is the first that asked the mailbox what
// changed since a kept mod-sequence.
bool first_changes_asked(const State& state, const Select& select, const AfterSelect& selected);

// The UID below which the older cached rows are compared in steps in this
// fetch (0: none): once in each run, from below what a full listing
// compared, from the newest row when no listing (or none believed) did.
std::uint32_t sweep_from(const State& state, const Run& run, const Cached& cached, const AfterSelect& selected,
                         const AfterListing* listing);

// What is kept for the next fetch, added to `found`: the mod-sequence
// (taken from believed changes, or once every cached row was compared;
// dropped after a doubt or a value over 63 bits), the frontier (raised to
// the highest UID a believed listing named) and the sweep's place
// (`sweep_left`: the UID below which rows are still to be compared after
// this fetch's steps, 0 when none is). Nothing is written that is kept.
void finish(const State& state, const Run& run, const Select& select, const AfterSelect& selected,
            const AfterListing* listing, std::uint32_t sweep_started, std::uint32_t sweep_left,
            db::ServerState& found);

}  // namespace vantaro::mail::sync_plan
