// Classification of messages on a store with 200 sorting rules (the three
// built-in ones included), 5,000 contacts and 300 vendors, over the inputs a
// header store sees: senders that are contacts (with and without a folder),
// trusted vendors and their subdomains, rule hits at high, middle and low
// priority, and unknown senders that fall through every rule to INBOX.
//
// - PerCall: `classify_message` / `classify_folder`, which read the three
//   tables on every call.
// - PerTransaction: one BEGIN IMMEDIATE, one `TransactionClassifier`, then a
//   batch of messages, as the header store and the re-sorts run it; the
//   reading of the tables is counted in every batch.
// The second argument is the body size: 0 as the header store passes it, or
// 4 KiB of text. Run by hand:
//   build/bench/bench_classify
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "mime/mime.hpp"
#include "sorting/classification.hpp"

namespace {

using vantaro::db::Database;
using vantaro::sorting::TransactionClassifier;

constexpr int kUserRules = 197;  // + the three built-in rules = 200
constexpr int kContacts = 5000;
constexpr int kVendors = 300;

const char* const kWords[] = {"order",   "invoice", "meeting", "project", "report",  "weekly",  "update",
                              "travel",  "booking", "webinar", "account", "receipt", "shipping", "team",
                              "release", "survey",  "security", "digest",  "payroll", "support"};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// The keyword of rule i ("order 17"): never found in the generated bodies,
// which hold no digits.
std::string rule_keyword(int i, int which) {
  return std::string(kWords[(i + which * 7) % kWordCount]) + " " + std::to_string(i) + "-" + std::to_string(which);
}

struct Message {
  std::string from;
  std::string subject;
};

struct Fixture {
  std::string home;
  std::vector<Message> messages;
  std::string body;
  bool ready = false;
  std::string error;

  ~Fixture() {
    std::error_code ignored;
    if (!home.empty()) std::filesystem::remove_all(home, ignored);
  }
};

std::string make_body(std::size_t size) {
  std::mt19937 rng(7);
  std::string body;
  while (body.size() < size) {
    std::string word = kWords[rng() % kWordCount];
    if (rng() % 5 == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    body += word;
    body += (rng() % 12 == 0) ? ".\r\n" : " ";
  }
  body.resize(size);
  return body;
}

bool fill_store(Database& db) {
  if (!db.exec("BEGIN").ok()) return false;
  for (int i = 0; i < kUserRules; ++i) {
    // Priorities 1 to 197 with some ties, three keywords each; every tenth
    // rule needs a trusted vendor, every seventh searches no body.
    const std::string keywords =
        "[\"" + rule_keyword(i, 0) + "\",\"" + rule_keyword(i, 1) + "\",\"" + rule_keyword(i, 2) + "\"]";
    auto done = db.run(
        "INSERT INTO sorting_rules (id, name, folder, keywords, match_from, match_subject, match_body, "
        "require_trusted_vendor, priority, auto_delete_days, created_at, updated_at) "
        "VALUES (?1, ?1, ?2, ?3, 1, 1, ?4, ?5, ?6, ?7, '', '')",
        "rule-" + std::to_string(i), "Folder " + std::to_string(i % 40), keywords, i % 7 != 0, i % 10 == 0,
        1 + (i * 37) % kUserRules, i % 3 == 0 ? 30 : 0);
    if (!done) return false;
  }
  for (int i = 0; i < kContacts; ++i) {
    auto done = db.run(
        "INSERT INTO contacts (id, first_name, email, folder, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, '', '')",
        "contact-" + std::to_string(i), "Person " + std::to_string(i),
        "Person." + std::to_string(i) + "@friends" + std::to_string(i % 50) + ".test",
        i % 4 == 0 ? std::string() : "People " + std::to_string(i % 9));
    if (!done) return false;
  }
  for (int i = 0; i < kVendors; ++i) {
    auto done = db.run(
        "INSERT INTO vendors (id, vendor_name, vendor_url, folder, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, '', '')",
        "vendor-" + std::to_string(i), "Vendor " + std::to_string(i),
        "https://www.vendor" + std::to_string(i) + ".example/shop",
        i % 3 == 0 ? std::string() : "Shop " + std::to_string(i));
    if (!done) return false;
  }
  return db.exec("COMMIT").ok();
}

std::vector<Message> make_messages() {
  std::vector<Message> messages;
  for (int n = 0; n < 1000; ++n) {
    const std::string num = std::to_string(n);
    switch (n % 8) {
      case 0:  // a contact with a folder
      case 1:  // a contact, possibly without one
        messages.push_back({"\"Person " + num + "\" <person." + std::to_string((n * 13) % kContacts) + "@FRIENDS" +
                                std::to_string(((n * 13) % kContacts) % 50) + ".test>",
                            "Re: lunch on friday"});
        break;
      case 2:  // a trusted vendor, or one of its subdomains
        messages.push_back({"Vendor News <news@" + std::string(n % 16 == 2 ? "mail." : "") + "vendor" +
                                std::to_string((n * 7) % kVendors) + ".example>",
                            "Your weekly news"});
        break;
      case 3:  // a vendor bill: the built-in rule with keywords
        messages.push_back({"billing@vendor" + std::to_string(n % kVendors) + ".example",
                            "Invoice due for your account"});
        break;
      case 4:  // a rule hit at high, middle or low priority, written in capitals
      case 5: {
        const int rule = (n * 31) % kUserRules;
        std::string keyword = rule_keyword(rule, n % 3);
        for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        messages.push_back({"Someone <someone" + num + "@elsewhere.test>", "Fwd: " + keyword + " (please read)"});
        break;
      }
      default:  // an unknown sender that no rule matches
        messages.push_back({"Stranger " + num + " <stranger" + num + "@unknown" + num + ".test>",
                            "Hello there, a question about the weekly meeting"});
    }
  }
  return messages;
}

Fixture& fixture() {
  static Fixture f;
  static const bool filled = [] {
    Fixture& made = f;
    vantaro::helpers::start_gmime();
    char tmpl[] = "/tmp/vantaro-bench-classify.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      made.error = "mkdtemp failed";
      return false;
    }
    made.home = tmpl;
    ::setenv("XDG_DATA_HOME", made.home.c_str(), 1);
    auto db = vantaro::db::open_database();
    if (!db || !fill_store(*db)) {
      made.error = "could not fill the store";
      return false;
    }
    made.messages = make_messages();
    made.ready = true;
    return true;
  }();
  (void)filled;
  return f;
}

Database open_store(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError(f.error.c_str());
    return Database();
  }
  auto db = vantaro::db::open_database();
  if (!db) {
    state.SkipWithError(db.error().c_str());
    return Database();
  }
  return std::move(*db);
}

template <bool kFolderOnly>
void BM_PerCall(benchmark::State& state) {
  Database db = open_store(state);
  if (db.handle() == nullptr) return;
  const std::string body = make_body(static_cast<std::size_t>(state.range(0)));
  const auto& messages = fixture().messages;
  std::size_t i = 0;
  for (auto _ : state) {
    const Message& m = messages[i++ % messages.size()];
    if constexpr (kFolderOnly) {
      benchmark::DoNotOptimize(vantaro::sorting::classify_folder(db, m.from, m.subject, body));
    } else {
      benchmark::DoNotOptimize(vantaro::sorting::classify_message(db, m.from, m.subject, body));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

template <bool kFolderOnly>
void BM_PerTransaction(benchmark::State& state) {
  Database db = open_store(state);
  if (db.handle() == nullptr) return;
  const std::string body = make_body(static_cast<std::size_t>(state.range(0)));
  const auto batch = static_cast<std::size_t>(state.range(1));
  const auto& messages = fixture().messages;
  std::size_t i = 0;
  for (auto _ : state) {
    auto tx = vantaro::db::Transaction::begin(db, true);
    if (!tx) {
      state.SkipWithError(tx.error().c_str());
      return;
    }
    const TransactionClassifier classifier(db);
    for (std::size_t n = 0; n < batch; ++n) {
      const Message& m = messages[i++ % messages.size()];
      if constexpr (kFolderOnly) {
        benchmark::DoNotOptimize(classifier.classify_folder(m.from, m.subject, body));
      } else {
        benchmark::DoNotOptimize(classifier.classify_message(m.from, m.subject, body));
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}

// Reading the three tables alone, once per transaction.
void BM_TransactionClassifierLoad(benchmark::State& state) {
  Database db = open_store(state);
  if (db.handle() == nullptr) return;
  for (auto _ : state) {
    auto tx = vantaro::db::Transaction::begin(db, true);
    const TransactionClassifier classifier(db);
    benchmark::DoNotOptimize(&classifier);
  }
}

BENCHMARK(BM_PerCall<false>)->Name("PerCall/classify_message")->Arg(0)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerCall<true>)->Name("PerCall/classify_folder")->Arg(0)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerTransaction<false>)
    ->Name("PerTransaction/classify_message")
    ->ArgsProduct({{0, 4096}, {100, 500}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerTransaction<true>)
    ->Name("PerTransaction/classify_folder")
    ->ArgsProduct({{0, 4096}, {100, 500}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransactionClassifierLoad)->Unit(benchmark::kMillisecond);

}  // namespace
