// The vendor re-sort that follows saving a vendor: a cache of 50,000
// messages in three accounts and two mailboxes each, of which 5,000 are
// candidates of the LIKE pre-filter (4,000 senders at the vendor's domain or
// a subdomain, 1,000 that only contain its name), on a store with 200
// sorting rules (the three built-in ones included), 5,000 contacts and 300
// vendors. Each run starts from the same cache: the kept messages are put
// back into INBOX outside the timing.
//
// - ResortVendorMessages: `resort_vendor_messages` as the command runs it
//   (one transaction, the tables read once by a TransactionClassifier).
// - PerCallBaseline: the same steps with `classify_folder` reading the three
//   tables for every message, for comparison.
// - CandidateRead: the pre-filter's read alone (a scan of the whole cache),
//   the part of the re-sort that does not depend on the engine.
// Run by hand:
//   build/bench/bench_resort
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "db/time_text.hpp"
#include "mime/mail_text.hpp"
#include "mime/mime.hpp"
#include "sorting/classification.hpp"
#include "sorting/domain_tests.hpp"
#include "sorting/resort.hpp"

namespace {

using vantaro::db::Database;

constexpr int kUserRules = 197;  // + the three built-in rules = 200
constexpr int kContacts = 5000;
constexpr int kVendors = 300;
constexpr int kMessages = 50000;
constexpr int kKept = 4000;      // senders at the vendor's domain or a subdomain
constexpr int kLikeOnly = 1000;  // sender texts that merely contain the domain
const char* const kVendorUrl = "https://www.shop.example/account";

struct Store {
  std::string home;
  std::string error;
  ~Store() {
    std::error_code ignored;
    if (!home.empty()) std::filesystem::remove_all(home, ignored);
  }
};

std::string body_text(int n) {
  std::string body = "Hello, here is the weekly note number " + std::to_string(n) + ". ";
  while (body.size() < 2048) body += "Nothing much happened this week; the team met twice. ";
  return body;
}

// The sender of cached message n: the first kKept at the vendor's domain or
// a subdomain, the next kLikeOnly that contain "shop.example" elsewhere, the
// rest at other domains.
std::string sender(int n) {
  const std::string num = std::to_string(n);
  if (n < kKept) {
    return n % 2 ? "Shop <orders" + num + "@shop.example>" : "news" + num + "@mail.shop.example";
  }
  if (n < kKept + kLikeOnly) {
    return n % 2 ? "x" + num + "@myshop.example" : "shop.example fan <fan" + num + "@other.test>";
  }
  return "Person " + num + " <person" + num + "@domain" + std::to_string(n % 700) + ".test>";
}

bool fill(Database& db) {
  if (!db.exec("BEGIN")) return false;
  for (int i = 0; i < kUserRules; ++i) {
    const std::string n = std::to_string(i);
    if (!db.run("INSERT INTO sorting_rules (id, name, folder, keywords, match_from, match_subject, "
                "match_body, require_trusted_vendor, priority, created_at, updated_at) "
                "VALUES (?1, ?1, ?2, ?3, 1, 1, ?4, ?5, ?6, '', '')",
                "rule-" + n, "Folder " + std::to_string(i % 40),
                "[\"keyword " + n + "-a\",\"keyword " + n + "-b\",\"keyword " + n + "-c\"]",
                i % 7 != 0, i % 10 == 0, 1 + (i * 37) % kUserRules)) {
      return false;
    }
  }
  for (int i = 0; i < kContacts; ++i) {
    const std::string n = std::to_string(i);
    if (!db.run("INSERT INTO contacts (id, email, folder, created_at, updated_at) "
                "VALUES (?1, ?2, ?3, '', '')",
                "contact-" + n, "friend" + n + "@friends" + std::to_string(i % 50) + ".test",
                i % 4 ? "People" : "")) {
      return false;
    }
  }
  for (int i = 0; i < kVendors; ++i) {
    const std::string n = std::to_string(i);
    // Vendor 0 is the one being saved.
    const std::string url = i == 0 ? kVendorUrl : "https://www.vendor" + n + ".example/";
    if (!db.run("INSERT INTO vendors (id, vendor_name, vendor_url, folder, created_at, updated_at) "
                "VALUES (?1, ?2, ?3, ?4, '', '')",
                "vendor-" + n, "Vendor " + n, url, i % 3 ? "Shop " + n : "")) {
      return false;
    }
  }
  const char* accounts[] = {"acc1", "acc2", "acc3"};
  const char* mailboxes[] = {"INBOX", "Archive"};
  for (int n = 0; n < kMessages; ++n) {
    if (!db.run(
            "INSERT INTO mail_messages (account_id, mailbox, uid, from_addr, subject, body_text) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            accounts[n % 3], mailboxes[(n / 3) % 2], n, sender(n),
            "Weekly note " + std::to_string(n), body_text(n))) {
      return false;
    }
  }
  return db.exec("COMMIT").ok();
}

Store& store() {
  static Store s;
  static const bool made = [] {
    vantaro::helpers::start_gmime();
    char tmpl[] = "/tmp/vantaro-bench-resort.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      s.error = "mkdtemp failed";
      return false;
    }
    s.home = tmpl;
    ::setenv("XDG_DATA_HOME", s.home.c_str(), 1);
    auto db = vantaro::db::open_database();
    if (!db || !fill(*db)) s.error = "could not fill the store";
    return s.error.empty();
  }();
  (void)made;
  return s;
}

// The per-call path for comparison: the re-sort's own steps, with the
// engine reading its tables for every message.
void resort_per_call(Database& db, const std::string& vendor_url) {
  const std::string normal = vantaro::helpers::normalize_vendor_url(vendor_url);
  const auto candidates = vantaro::db::find_resort_candidates(db, "%" + normal + "%");
  auto tx = vantaro::db::Transaction::begin(db, true);
  if (!tx) return;
  const std::string now = vantaro::db::now_rfc3339();
  for (const auto& m : candidates) {
    if (!vantaro::sorting::is_domain_or_subdomain(
            vantaro::helpers::extract_email_domain(m.from_addr), normal)) {
      continue;
    }
    const std::string folder =
        vantaro::sorting::classify_folder(db, m.from_addr, m.subject, m.body_text);
    (void)vantaro::db::set_resorted_folder(db, m, folder, now);
  }
  (void)tx->commit();
}

template <void (*Resort)(Database&, const std::string&)>
void run(benchmark::State& state) {
  Store& s = store();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  auto db = vantaro::db::open_database();
  if (!db) {
    state.SkipWithError(db.error().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    (void)db->exec("UPDATE mail_messages SET folder = 'INBOX' WHERE folder != 'INBOX'");
    state.ResumeTiming();
    Resort(*db, kVendorUrl);
  }
  state.counters["kept"] = kKept;
  state.counters["candidates"] = kKept + kLikeOnly;
  if (auto st = db->prepare("SELECT COUNT(*) FROM mail_messages WHERE folder != 'INBOX'")) {
    auto row = st->step();
    if (row && *row) state.counters["moved"] = static_cast<double>(st->integer_or_zero(0));
  }
}

// The candidate read alone, as the first step of the re-sort runs it.
void read_candidates(Database& db, const std::string& vendor_url) {
  const std::string normal = vantaro::helpers::normalize_vendor_url(vendor_url);
  benchmark::DoNotOptimize(vantaro::db::find_resort_candidates(db, "%" + normal + "%"));
}

void BM_ResortVendorMessages(benchmark::State& state) {
  run<vantaro::sorting::resort_vendor_messages>(state);
}
void BM_PerCallBaseline(benchmark::State& state) { run<resort_per_call>(state); }
void BM_CandidateRead(benchmark::State& state) { run<read_candidates>(state); }

BENCHMARK(BM_ResortVendorMessages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PerCallBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CandidateRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
