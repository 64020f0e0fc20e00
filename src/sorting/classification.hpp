// Module sorting: deciding where mail goes — the classification engine over
// contacts, vendors and keyword rules, the re-sorts after vendor and contact
// changes, the sender block rule, the classification report, and the AI
// requests (generation, the per-message AI rule check, the assistant
// prompts). It reads and writes the store only through db functions.
//
// The classification engine: chooses the virtual folder of a message from
// its From value, subject and body and from three tables of the store.
//
// 1. A live contact with the sender's address (ASCII case ignored) and a
//    folder that is not blank decides, unless a sender block rule (an
//    enabled rule named "Block: ...") matches the message: that rule then
//    decides, so a blocked sender stays blocked when in the address book.
// 2. Otherwise the live enabled sorting rules are tried by priority, highest
//    first (rules of equal priority in the order the store yields them).
//    The first rule whose keywords occur in the texts it searches (a rule
//    without keywords needs no test) and, when it asks for one, whose sender
//    belongs to a trusted vendor, decides. The rule named by its folder
//    "Vendors" without keywords sends a trusted vendor's mail to that
//    vendor's own folder when it has one.
// 3. Otherwise the message stays in "INBOX".
//
// The body is the text as the message shows it; the keyword tests read it
// normalised (`helpers::decode_html_entities`: the eight entities decoded,
// runs of blanks collapsed, trimmed).
//
// Nothing reports an error: a table that cannot be read counts as empty.
//
// Two ways to run it give the same answers:
// - `classify_message` / `classify_folder` read the tables afresh through
//   the caller's connection on every call, so an edit takes effect on the
//   very next call;
// - a `TransactionClassifier` reads them once, for loops that classify many
//   messages: inside one transaction begun with
//   `db::Transaction::begin(db, true)` (no other connection can commit while
//   it is open, so the tables cannot change under it), or for a run of
//   per-row commits that classifies against the tables as they stood when
//   it began (an edit made meanwhile counts from the next run).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/message_cache.hpp"
#include "sorting/keyword_matcher.hpp"

namespace vantaro::db {
class Database;
}

namespace vantaro::sorting {

struct ClassificationResult {
  std::string folder;                          // as stored in the deciding row; "INBOX" when none
  std::optional<std::string> matched_rule_id;  // the deciding rule; none for a contact or no match
  std::int64_t auto_delete_days = 0;           // the deciding rule's retention period
};

ClassificationResult classify_message(db::Database& db, std::string_view from, std::string_view subject,
                                      std::string_view body);

// The folder `classify_message` chooses. It does not read the rules'
// auto_delete_days, so a rule whose days cannot be read as an integer (which
// `classify_message` skips) can decide here.
std::string classify_folder(db::Database& db, std::string_view from, std::string_view subject,
                            std::string_view body);

// A rule's keyword list: a JSON array of strings, or else the text split at
// every comma; entries trimmed, empty ones dropped, order kept.
std::vector<std::string> parse_rule_keywords(std::string_view keywords);

// The domain a rule compares with the vendors: the text after the first "@"
// up to the next "@", trimmed, with quotes, parentheses and ">" stripped
// from both ends, ASCII-lowered. Empty without an "@".
std::string sender_domain_for_rules(std::string_view sender_email);

// The folder of the first live contact whose e-mail equals the trimmed
// address, ASCII case ignored; empty when none (or on a database fault).
std::string contact_folder_for_sender(db::Database& db, std::string_view sender_email);

// A live vendor as the engine reads it.
struct VendorEntry {
  std::string vendor_url;
  std::string folder;
};

// The folder of the first vendor that trusts the sender domain (the domain
// is the vendor's normalised URL or one of its subdomains); empty when none
// does or the domain is empty.
std::string vendor_folder_for_domain(std::string_view sender_domain, const std::vector<VendorEntry>& vendors);

// The name of the sender block rule that files this message ahead of the
// sender's contact folder; none when the sender has no contact folder or no
// block rule matches.
std::optional<std::string> block_rule_before_contact(db::Database& db, std::string_view from,
                                                     std::string_view subject, std::string_view body);

namespace detail {

// A live enabled rule as read from the store, its keywords parsed and
// Unicode-lowered.
struct RuleEntry {
  std::string id;
  std::string name;
  std::string folder;
  // A rule the sender block made ("Block: {domain}"): it outranks the
  // sender's contact folder.
  bool sender_block = false;
  std::vector<std::string> keywords;
  // Per keyword, its number in a KeywordMatcher (when one is used).
  std::vector<std::uint32_t> keyword_ids;
  bool match_from = false;
  bool match_subject = false;
  bool match_body = false;
  bool require_trusted_vendor = false;
  std::optional<std::int64_t> auto_delete_days;  // none when not an integer
};

// A live vendor with its URL in normal form.
struct TrustedVendor {
  std::string domain;
  std::string folder;
};

}  // namespace detail

// The engine over tables read once, all three from one state of the store
// (in a read transaction of its own when the connection has none open).
// It answers exactly as `classify_message` and `classify_folder` would have
// on that state. Constructed inside a transaction begun with
// `db::Transaction::begin(db, true)` and used until it ends, that is every
// call in between.
class TransactionClassifier {
 public:
  explicit TransactionClassifier(db::Database& db);

  ClassificationResult classify_message(std::string_view from, std::string_view subject,
                                        std::string_view body) const;
  std::string classify_folder(std::string_view from, std::string_view subject, std::string_view body) const;

 private:
  ClassificationResult classify(std::string_view from, std::string_view subject, std::string_view body,
                                bool need_days) const;
  void index_keywords();
  void read_contacts(db::Database& db);

  // Contacts by ASCII-lowered e-mail: the folder of the first live row with
  // that e-mail, as the store yields them.
  std::unordered_map<std::string, std::string> contacts_;
  std::vector<detail::TrustedVendor> vendors_;
  std::vector<detail::RuleEntry> rules_;
  // Every distinct keyword of the rules; none when the lists are too large
  // for one automaton, and each keyword is then searched for by itself.
  std::optional<KeywordMatcher> matcher_;
};

// The classifiers `db::upsert_header_row` takes: `classify_message` with an
// empty body, reading the tables per call or through a classifier of the
// open transaction (which must outlive the returned function).
db::HeaderClassifier header_classifier(db::Database& db);
db::HeaderClassifier header_classifier(const TransactionClassifier& classifier);

}  // namespace vantaro::sorting
