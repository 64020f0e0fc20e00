// The header fetch's decisions as state tables: what the store keeps and
// caches before, what the server answers, and the commands, corrections,
// UIDs fetched and state kept after. `play` walks the planner's steps in
// the order the fetch takes them, with the server's answers drawn from a
// mailbox model (or scripted, for hostile servers).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "imap_client/uid_sets.hpp"
#include "mail/mailbox_sync_plan.hpp"

namespace vantaro::mail::sync_plan {
namespace {

constexpr std::uint32_t kValidity = 77;
constexpr std::int64_t kThisRun = 2000;

struct Msg {
  std::uint32_t uid;
  bool seen = false;
  bool flagged = false;
};

std::vector<std::string> flag_list(const Msg& m) {
  std::vector<std::string> f;
  if (m.seen) f.push_back("\\Seen");
  if (m.flagged) f.push_back("\\Flagged");
  return f;
}

std::vector<Msg> uids(std::uint32_t from, std::uint32_t to) {
  std::vector<Msg> out;
  for (std::uint32_t u = from; u <= to; ++u) out.push_back({u});
  return out;
}

std::vector<Msg> operator+(std::vector<Msg> a, const std::vector<Msg>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One fetch: the store before it and the server as it answers.
struct Case {
  State state;
  std::vector<Msg> cache;   // cached rows (any order)
  std::vector<Msg> server;  // the server's messages, ascending UIDs
  std::uint32_t limit = 0;
  bool qresync = false;
  std::uint64_t server_modseq = 0;         // 0: the server keeps none
  std::vector<Msg> changed;                // what a QRESYNC SELECT names as changed
  std::vector<std::pair<std::uint32_t, std::uint32_t>> vanished;
  std::optional<std::uint32_t> uid_validity = kValidity;
  std::optional<std::uint32_t> uid_next;   // default: the highest UID + 1
  std::optional<std::uint32_t> exists;     // default: the server's count
  // A scripted listing answer (number, UID) in place of the model's.
  std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> listing_answer;
  std::set<std::uint32_t> deleted;  // UIDs the scripted listing shows marked \Deleted
};

struct Outcome {
  std::string select;                 // "plain", "CONDSTORE" or the QRESYNC arguments
  std::uint32_t listing = 0;          // newest messages listed
  std::vector<std::string> sweeps;    // UID sets of the steps
  std::vector<std::uint32_t> fresh;   // UIDs whose headers are fetched
  db::ServerState found;
  const char* doubt = "";
  std::set<std::uint32_t> gone;       // cached UIDs the corrections remove
  std::map<std::uint32_t, std::pair<bool, bool>> flags;  // corrections
};

Outcome play(const Case& c) {
  Outcome out;
  const Limits limits = limits_for(c.limit);
  std::vector<Msg> cache = c.cache;
  std::sort(cache.begin(), cache.end(), [](const Msg& a, const Msg& b) { return a.uid > b.uid; });
  Cached cached;
  for (std::size_t i = 0; i < cache.size() && i < limits.list; ++i) {
    cached.listed.push_back({cache[i].uid, cache[i].seen, cache[i].flagged});
  }
  if (!cache.empty()) {
    cached.highest = cache.front().uid;
    cached.lowest = cache.back().uid;
  }
  auto rows = [&](std::uint32_t at_least, std::uint32_t below, std::size_t count) {
    std::vector<db::MessageFlags> r;
    for (const Msg& m : cache) {
      if (m.uid >= at_least && m.uid < below && r.size() < count) r.push_back({m.uid, m.seen, m.flagged});
    }
    return r;
  };

  const std::optional<imap::KnownMailbox> known = known_for_select(c.state, cached, c.qresync);
  if (known) {
    out.select = std::to_string(known->uid_validity) + " " + std::to_string(known->highest_modseq) + " " +
                 known->known_uids;
  } else {
    out.select = c.qresync ? "CONDSTORE" : "plain";
  }
  Select select;
  select.asked_changes = known.has_value();
  imap::SelectInfo& info = select.answer.info;
  info.exists = c.exists.value_or(static_cast<std::uint32_t>(c.server.size()));
  info.uid_validity = c.uid_validity;
  info.uid_next = c.uid_next ? c.uid_next : std::optional<std::uint32_t>(c.server.empty() ? 1 : c.server.back().uid + 1);
  if (c.qresync && c.server_modseq != 0) select.answer.highest_modseq = c.server_modseq;
  if (known) {
    for (const Msg& m : c.changed) select.answer.changed.push_back({m.uid, flag_list(m)});
    select.answer.vanished = c.vanished;
    for (const Msg& m : cache) {
      for (auto [lo, hi] : c.vanished) select.vanished_cached += m.uid >= lo && m.uid <= hi;
    }
  }

  AfterSelect after = after_select(c.state, cached, select, limits);
  db::ServerState& found = after.found;
  out.doubt = after.doubt;
  std::optional<AfterListing> listing;
  if (after.listing > 0) {
    out.listing = after.listing;
    std::vector<imap::UidFlags> answer;
    if (c.listing_answer) {
      for (auto [seq, uid] : *c.listing_answer) {
        std::vector<std::string> flags;
        if (c.deleted.count(uid)) flags.push_back("\\Deleted");
        answer.push_back({uid, flags, seq});
      }
    } else {
      const std::uint32_t first = info.exists - after.listing + 1;
      for (std::uint32_t n = first; n <= info.exists; ++n) {
        const Msg& m = c.server[n - 1];
        answer.push_back({m.uid, flag_list(m), n});
      }
    }
    const std::uint32_t floor = listing_floor(select, after.listing, answer);
    listing = after_listing(after, select, after.listing, answer,
                            floor == 0 ? std::vector<db::MessageFlags>{} : rows(floor, 0xFFFFFFFFu, 1000000),
                            limits, found);
    if (*listing->doubt) out.doubt = listing->doubt;
    out.fresh = listing->fresh;
  }
  const std::uint32_t start = sweep_from(c.state, Run{kThisRun}, cached, after, listing ? &*listing : nullptr);
  std::uint32_t below = start;
  while (below > 1) {  // the steps of one fetch, 2000 rows each
    const std::vector<db::MessageFlags> step = rows(0, below, 2000);
    if (step.empty()) {
      below = 0;
      break;
    }
    std::vector<std::uint32_t> set;
    for (const auto& r : step) set.push_back(r.uid);
    out.sweeps.push_back(imap::uid_set_text(set));
    std::vector<imap::UidFlags> answered;
    for (const Msg& m : c.server) {
      if (std::find(set.begin(), set.end(), m.uid) != set.end()) answered.push_back({m.uid, flag_list(m)});
    }
    compare(step, answered, found);
    below = step.size() < 2000 ? 0 : step.back().uid;
    if (out.sweeps.size() == 5) break;
  }
  finish(c.state, Run{kThisRun}, select, after, listing ? &*listing : nullptr, start, below > 1 ? below : 0, found);
  for (auto [lo, hi] : found.gone) {
    for (const Msg& m : cache) {
      if (m.uid >= lo && m.uid <= hi) out.gone.insert(m.uid);
    }
  }
  for (const auto& f : found.flags) out.flags[f.uid] = {f.seen, f.flagged};
  out.found = found;
  return out;
}

// The state a fetch of this run left: frontier, sweep done.
State kept(std::uint32_t frontier, std::uint64_t modseq = 0) {
  State s;
  s.uid_validity = kValidity;
  s.frontier = frontier;
  s.sweep_run = kThisRun;
  s.sweep_below = 0;
  if (modseq) {
    s.modseq_validity = kValidity;
    s.highest_modseq = modseq;
    s.changes_run = kThisRun;
  }
  return s;
}

std::vector<std::uint32_t> range(std::uint32_t from, std::uint32_t to) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t u = from; u <= to; ++u) out.push_back(u);
  return out;
}

TEST(MailboxSyncPlan, NewMailBelowARowOurMoveWroteIsFetched) {
  // INBOX listed up to UID 5; another client delivers UID 6; our move from
  // Archive caches its row at the COPYUID, 7, before the next fetch.
  for (bool qresync : {false, true}) {
    SCOPED_TRACE(qresync ? "QRESYNC" : "plain");
    Case c;
    c.qresync = qresync;
    c.state = kept(5, qresync ? 10 : 0);
    c.cache = uids(1, 5) + std::vector<Msg>{{7}};
    c.server = uids(1, 7);
    c.server_modseq = 12;
    c.changed = {{6}, {7}};
    const Outcome o = play(c);
    EXPECT_EQ(o.fresh, (std::vector<std::uint32_t>{6}));
    EXPECT_TRUE(o.gone.empty());
    ASSERT_TRUE(o.found.sync);
    EXPECT_EQ(o.found.sync->frontier, 7u);
    EXPECT_EQ(o.listing, qresync ? 2u : 7u);
  }
}

TEST(MailboxSyncPlan, AMessageMarkedDeletedIsNotFetchedAgain) {
  // The deletion pass removed UID 4's row; its expunge is still to come.
  Case c;
  c.state = kept(6);
  c.cache = uids(1, 3) + uids(5, 6);
  c.server = uids(1, 6);
  c.listing_answer = std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
  Outcome o = play(c);
  EXPECT_EQ(o.fresh, (std::vector<std::uint32_t>{4}));
  c.deleted = {4};
  o = play(c);
  EXPECT_TRUE(o.fresh.empty());
}

TEST(MailboxSyncPlan, AStoreOfAnEarlierBuildBringsWhatItsMaximumHid) {
  // No sync row: the cached maximum (7, a moved row) stands in for the
  // frontier, and the listing finds UID 6 without a row.
  Case c;
  c.state.uid_validity = 0;
  c.cache = uids(1, 5) + std::vector<Msg>{{7}};
  c.server = uids(1, 7);
  const Outcome o = play(c);
  EXPECT_EQ(o.fresh, (std::vector<std::uint32_t>{6}));
  ASSERT_TRUE(o.found.sync);
  EXPECT_EQ(o.found.sync->frontier, 7u);
  EXPECT_EQ(o.found.sync->sweep_run, kThisRun);
}

TEST(MailboxSyncPlan, MovedRowsASecondInstanceNeverWroteAreFetched) {
  // 150 messages moved in; the other instance's fetch removed 17 source
  // rows before the move could copy them, so their target rows are
  // missing, some below moved rows that were written. The frontier (what
  // the fetch itself listed) is still 100.
  std::vector<Msg> cache = uids(1, 100);
  std::vector<std::uint32_t> missing;
  for (std::uint32_t u = 101; u <= 250; ++u) {
    if (u % 9 == 0 || u == 101) {
      missing.push_back(u);
    } else {
      cache.push_back({u});
    }
  }
  ASSERT_EQ(missing.size(), 17u);
  for (bool qresync : {false, true}) {
    SCOPED_TRACE(qresync ? "QRESYNC" : "plain");
    Case c;
    c.limit = 500;
    c.qresync = qresync;
    c.state = kept(100, qresync ? 40 : 0);
    c.cache = cache;
    c.server = uids(1, 250);
    c.server_modseq = 190;
    for (std::uint32_t u = 101; u <= 250; ++u) c.changed.push_back({u});
    const Outcome o = play(c);
    EXPECT_EQ(o.fresh, missing);
    EXPECT_TRUE(o.gone.empty());
    EXPECT_EQ(o.found.sync->frontier, 250u);
  }
}

TEST(MailboxSyncPlan, MessagesRemovedElsewhereLeaveRoomTheOlderOnesFill) {
  // 500 listed of 999,000 (UIDs 998,501-999,000); 100 of the newest are
  // expunged on a phone: the next-older 100 fill the window.
  std::vector<Msg> server = uids(1, 998400) + uids(998501, 998900);
  for (bool qresync : {false, true}) {
    SCOPED_TRACE(qresync ? "QRESYNC" : "plain");
    Case c;
    c.limit = 500;
    c.qresync = qresync;
    c.state = kept(999000, qresync ? 900 : 0);
    c.cache = uids(998501, 999000);
    c.server = server;
    c.uid_next = 999001;
    c.server_modseq = 1000;
    c.vanished = {{998901, 999000}};
    const Outcome o = play(c);
    EXPECT_EQ(o.gone.size(), 100u);
    EXPECT_EQ(*o.gone.begin(), 998901u);
    EXPECT_EQ(o.fresh, range(998301, 998400));
    EXPECT_EQ(o.listing, 500u);
  }
}

TEST(MailboxSyncPlan, ListingsThatContradictThemselvesRemoveNothing) {
  // 1,000 messages, UIDs 1-1,000, the newest 500 cached.
  struct Hostile {
    const char* name;
    std::function<std::uint32_t(std::uint32_t)> uid_of;  // message number -> UID answered
    const char* doubt;
  };
  const std::vector<Hostile> hostile = {
      {"number 991 answers UID 501", [](std::uint32_t n) { return n == 991 ? 501u : n; },
       "a UID below its message number"},
      {"UIDs that fall", [](std::uint32_t n) { return 1501 - n; }, "UIDs that do not rise"},
  };
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.name);
    Case c;
    c.limit = 500;
    c.state = kept(1000);
    c.cache = uids(501, 1000);
    c.server = uids(1, 1000);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> answer;
    for (std::uint32_t n = 501; n <= 1000; ++n) answer.emplace_back(n, h.uid_of(n));
    c.listing_answer = answer;
    const Outcome o = play(c);
    EXPECT_STREQ(o.doubt, h.doubt);
    EXPECT_TRUE(o.gone.empty());
    // The rows are compared in steps instead, by their own UIDs.
    EXPECT_EQ(o.sweeps, (std::vector<std::string>{"501:1000"}));
    EXPECT_EQ(o.found.sync ? o.found.sync->frontier : 1000u, 1000u);
  }
}

TEST(MailboxSyncPlan, SelectAnswersThatContradictThemselvesAreNotBelieved) {
  // QRESYNC, 500 cached rows (UIDs 501-1,000) kept at mod-sequence 100.
  struct Hostile {
    const char* name;
    std::function<void(Case&)> shape;
    const char* doubt;
    bool keeps_new;  // a full compare over the whole mailbox keeps the server's value
  };
  const std::vector<Hostile> hostile = {
      {"VANISHED names every cached UID beside EXISTS 1000, UIDNEXT 1001",
       [](Case& c) { c.vanished = {{1, 1000}}; }, "more removed than EXISTS allows", true},
      {"HIGHESTMODSEQ below the kept one", [](Case& c) { c.server_modseq = 50; },
       "a mod-sequence below the kept one", true},
      {"HIGHESTMODSEQ 2^63", [](Case& c) { c.server_modseq = 0x8000000000000000ull; },
       "a mod-sequence over 63 bits", false},
      {"HIGHESTMODSEQ 2^64-1", [](Case& c) { c.server_modseq = 0xFFFFFFFFFFFFFFFFull; },
       "a mod-sequence over 63 bits", false},
      {"a changed UID at UIDNEXT", [](Case& c) { c.changed = {{1001, true}}; },
       "a changed UID at or above UIDNEXT", true},
  };
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.name);
    Case c;
    c.limit = 500;
    c.qresync = true;
    c.state = kept(1000, 100);
    c.cache = uids(501, 1000);
    c.server = uids(1, 1000);
    c.server_modseq = 120;
    h.shape(c);
    const Outcome o = play(c);
    EXPECT_STREQ(o.doubt, h.doubt);
    EXPECT_TRUE(o.gone.empty());
    EXPECT_TRUE(o.flags.empty());
    // The listing compares the newest rows; the run's sweep is done, so
    // every cached row has been compared.
    EXPECT_EQ(o.listing, 500u);
    if (h.keeps_new) {
      ASSERT_TRUE(o.found.highest_modseq);
      EXPECT_EQ(static_cast<std::uint64_t>(o.found.highest_modseq->second), c.server_modseq);
    } else {
      EXPECT_FALSE(o.found.highest_modseq);
      EXPECT_TRUE(o.found.forget_modseq);
    }
  }
}

TEST(MailboxSyncPlan, AVanishedListThatEXISTSAllowsIsTakenAndClippedToTheCachedSpan) {
  Case c;
  c.limit = 500;
  c.qresync = true;
  c.state = kept(1000, 100);
  c.cache = uids(501, 1000);
  c.uid_next = 1001;
  c.server_modseq = 130;
  c.vanished = {{1, 10}, {601, 700}};  // 1-10 were never cached (nor on the server)
  c.server = uids(11, 600) + uids(701, 1000);
  const Outcome o = play(c);
  EXPECT_STREQ(o.doubt, "");
  const std::vector<std::uint32_t> removed = range(601, 700);
  EXPECT_EQ(o.gone, std::set<std::uint32_t>(removed.begin(), removed.end()));
  EXPECT_EQ(o.found.gone.front().first, 601u);  // nothing below the cached span is sent to the store
  EXPECT_EQ(o.fresh, range(401, 500));        // the window fills from below
}

TEST(MailboxSyncPlan, AVanishedListOfManySingleUidsIsTakenWhole) {
  // Every other one of 20,000 cached messages expunged elsewhere, named
  // one by one (and out of order).
  Case c;
  c.limit = 5000;
  c.qresync = true;
  c.state = kept(20000, 100);
  c.cache = uids(1, 20000);
  for (std::uint32_t u = 20000; u >= 2; u -= 2) c.vanished.emplace_back(u, u);
  for (std::uint32_t u = 1; u <= 20000; u += 2) c.server.push_back({u});
  c.uid_next = 20001;
  c.server_modseq = 200;
  const Outcome o = play(c);
  EXPECT_STREQ(o.doubt, "");
  EXPECT_EQ(o.gone.size(), 10000u);
  EXPECT_EQ(o.gone.count(2), 1u);
  EXPECT_TRUE(o.fresh.empty());
}

TEST(MailboxSyncPlan, ManyChangesAtOneSelectAdvanceTheModSequence) {
  // 120,000 cached, every one marked read on a phone: the changes are
  // taken, the kept mod-sequence advances, and no listing of them is sent.
  Case c;
  c.limit = 500;
  c.qresync = true;
  c.state = kept(120000, 5000);
  c.cache = uids(1, 120000);
  c.server = uids(1, 120000);
  for (Msg& m : c.server) m.seen = true;
  c.changed = c.server;
  c.server_modseq = 125000;
  const Outcome o = play(c);
  EXPECT_STREQ(o.doubt, "");
  EXPECT_EQ(o.flags.size(), 120000u);
  EXPECT_TRUE(o.fresh.empty());
  EXPECT_EQ(o.listing, 0u);
  ASSERT_TRUE(o.found.highest_modseq);
  EXPECT_EQ(o.found.highest_modseq->second, 125000);
}

TEST(MailboxSyncPlan, ANewUidValidityStartsTheMailboxAnew) {
  // The store kept validity 77; the server now says 78 (its rows were
  // dropped when the value was noted).
  Case c;
  c.qresync = true;
  c.state = kept(300, 900);
  c.uid_validity = 78;
  c.server = uids(1, 300);
  c.server_modseq = 3;
  const Outcome o = play(c);
  // Asked with what was kept; the answer is of another mailbox, whose
  // cached rows went when its UIDVALIDITY was noted.
  EXPECT_EQ(o.select, "77 900 ");
  EXPECT_EQ(o.fresh, range(201, 300));
  ASSERT_TRUE(o.found.sync);
  EXPECT_EQ(o.found.sync->uid_validity, 78u);
  EXPECT_EQ(o.found.sync->frontier, 300u);
  ASSERT_TRUE(o.found.highest_modseq);
  EXPECT_EQ(o.found.highest_modseq->first, 78u);
}

TEST(MailboxSyncPlan, TheFirstFetchOfARunComparesEveryCachedRowWithQresyncToo) {
  // A row of a message the server does not have (UID 4) and flags that
  // disagree (UID 2), planted while the program was not running; the
  // server reports no change since the kept mod-sequence.
  Case c;
  c.qresync = true;
  c.state = kept(6, 40);
  c.state.sweep_run = kThisRun - 1000;  // an earlier run's
  c.state.changes_run = kThisRun - 1000;
  c.cache = uids(1, 6);
  c.cache[1].flagged = true;
  c.server = uids(1, 3) + uids(5, 6);
  c.server_modseq = 40;
  c.uid_next = 7;
  Outcome o = play(c);
  EXPECT_EQ(o.select, "77 40 1:6");
  EXPECT_EQ(o.listing, 0u);
  EXPECT_EQ(o.sweeps, (std::vector<std::string>{"1:6"}));
  EXPECT_EQ(o.gone, (std::set<std::uint32_t>{4}));
  EXPECT_EQ(o.flags, (std::map<std::uint32_t, std::pair<bool, bool>>{{2, {false, false}}}));
  ASSERT_TRUE(o.found.sync);
  EXPECT_EQ(o.found.sync->sweep_run, kThisRun);
  EXPECT_EQ(o.found.sync->sweep_below, 0u);
  EXPECT_EQ(o.found.sync->changes_run, kThisRun - 1000);  // changes were first asked in an earlier run

  // The next fetch of the run, nothing changed: the SELECT alone, nothing
  // written.
  c.state.sweep_run = kThisRun;
  c.state.changes_run = kThisRun;
  c.cache = uids(1, 3) + uids(5, 6);
  o = play(c);
  EXPECT_EQ(o.listing, 0u);
  EXPECT_TRUE(o.sweeps.empty());
  EXPECT_FALSE(o.found.sync);
  EXPECT_FALSE(o.found.highest_modseq);
  EXPECT_TRUE(o.gone.empty() && o.flags.empty() && o.fresh.empty());
}

TEST(MailboxSyncPlan, TheSweepGoesOnBelowTheListingOverFetchesOfARun) {
  // Without QRESYNC: 30,000 cached, the newest 500 listed; the first fetch
  // of the run compares 5 steps of 2,000 below the listing, the next one
  // goes on from there.
  Case c;
  c.limit = 500;
  c.state = kept(30000);
  c.state.sweep_run = 1;
  c.cache = uids(1, 30000);
  c.server = uids(1, 30000);
  Outcome o = play(c);
  EXPECT_EQ(o.listing, 500u);
  ASSERT_EQ(o.sweeps.size(), 5u);
  EXPECT_EQ(o.sweeps.front(), "27501:29500");
  ASSERT_TRUE(o.found.sync);
  EXPECT_EQ(o.found.sync->sweep_below, 19501u);
  c.state = kept(30000);
  c.state.sweep_below = 19501;
  o = play(c);
  EXPECT_EQ(o.sweeps.front(), "17501:19500");
  // Once done in this run, a fetch lists the newest and nothing more.
  c.state = kept(30000);
  o = play(c);
  EXPECT_TRUE(o.sweeps.empty());
  EXPECT_FALSE(o.found.sync);
}

TEST(MailboxSyncPlan, NothingNewWithoutModSequencesIsOneListingAndNoWrite) {
  Case c;
  c.state = kept(6);
  c.cache = uids(1, 6);
  c.server = uids(1, 6);
  const Outcome o = play(c);
  EXPECT_EQ(o.select, "plain");
  EXPECT_EQ(o.listing, 6u);
  EXPECT_TRUE(o.fresh.empty() && o.sweeps.empty() && o.gone.empty());
  EXPECT_FALSE(o.found.sync);
}

TEST(MailboxSyncPlan, AFirstFetchListsTheWindowOnly) {
  // 1,000,000 messages, nothing cached, limit 0: the newest 100.
  Case c;
  c.qresync = true;
  c.server = uids(1, 1000000);
  c.server_modseq = 7;
  const Outcome o = play(c);
  EXPECT_EQ(o.select, "CONDSTORE");
  EXPECT_EQ(o.listing, 100u);
  EXPECT_EQ(o.fresh, range(999901, 1000000));
  ASSERT_TRUE(o.found.highest_modseq);
  EXPECT_EQ(o.found.sync->frontier, 1000000u);
}

TEST(MailboxSyncPlan, WithoutAUidValidityNothingIsRemovedOrKept) {
  Case c;
  c.state = kept(6);
  c.cache = uids(1, 6);
  c.server = uids(1, 3);
  c.uid_validity = std::nullopt;
  const Outcome o = play(c);
  EXPECT_TRUE(o.gone.empty());
  EXPECT_FALSE(o.found.sync);
}

}  // namespace
}  // namespace vantaro::mail::sync_plan
