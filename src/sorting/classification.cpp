#include "sorting/classification.hpp"

#include <nlohmann/json.hpp>

#include <utility>

#include "db/database.hpp"
#include "db/sorting_inputs.hpp"
#include "mime/mail_text.hpp"
#include "helpers/text.hpp"

namespace vantaro::sorting {

namespace {

using detail::RuleEntry;
using detail::TrustedVendor;

constexpr const char* kInbox = "INBOX";
// The built-in rule that hands a trusted vendor's mail to the vendor's own
// folder is known by this folder (compared byte for byte) and no keywords.
constexpr std::string_view kVendorsFolder = "Vendors";
// The rules the sender block adds are known by their name (as the rule list
// of the page knows them).
constexpr std::string_view kBlockRulePrefix = "Block:";

// ---- Reading the tables -------------------------------------------------

// The live vendors with their URLs normalised for the domain test.
std::vector<TrustedVendor> read_vendors(db::Database& db) {
  std::vector<TrustedVendor> vendors;
  for (db::VendorUrlRow& row : db::read_live_vendor_urls(db)) {
    vendors.push_back(TrustedVendor{helpers::normalize_vendor_url(row.vendor_url), std::move(row.folder)});
  }
  return vendors;
}

// The live enabled rules by priority, their keywords split and lowered.
std::vector<RuleEntry> read_rules(db::Database& db) {
  std::vector<RuleEntry> rules;
  for (db::EnabledRuleRow& row : db::read_enabled_rules(db)) {
    RuleEntry rule;
    rule.id = std::move(row.id);
    rule.sender_block = row.name.starts_with(kBlockRulePrefix);
    rule.name = std::move(row.name);
    rule.folder = std::move(row.folder);
    for (const std::string& keyword : parse_rule_keywords(row.keywords)) {
      rule.keywords.push_back(helpers::unicode_lower(keyword));
    }
    rule.match_from = row.match_from;
    rule.match_subject = row.match_subject;
    rule.match_body = row.match_body;
    rule.require_trusted_vendor = row.require_trusted_vendor;
    rule.auto_delete_days = row.auto_delete_days;
    rules.push_back(std::move(rule));
  }
  return rules;
}

// ---- The decision -------------------------------------------------------

// The From value, subject and body of a message for the keyword tests:
// each is Unicode-lowered when a test first needs it (the body normalised
// first, `decode_html_entities`, as every verdict reads it), and, with a
// matcher, searched for all keywords at once.
class MessageTexts {
 public:
  MessageTexts(std::string_view from, std::string_view subject, std::string_view body,
               const KeywordMatcher* matcher)
      : fields_{Field{from}, Field{subject}, Field{body, true}}, matcher_(matcher) {}

  // True when one of the rule's keywords occurs in a text the rule searches.
  bool keyword_hits(const RuleEntry& rule) {
    const bool searched[] = {rule.match_from, rule.match_subject, rule.match_body};
    for (std::size_t k = 0; k < rule.keywords.size(); ++k) {
      for (std::size_t f = 0; f < 3; ++f) {
        if (searched[f] && contains(fields_[f], rule, k)) return true;
      }
    }
    return false;
  }

 private:
  struct Field {
    std::string_view text;
    bool normalised = false;  // the body: read as `decode_html_entities` gives it
    std::optional<std::string> lowered;
    std::optional<std::vector<std::uint8_t>> found;  // per keyword of the matcher, once scanned
  };

  bool contains(Field& field, const RuleEntry& rule, std::size_t k) {
    if (!field.lowered) {
      field.lowered = field.normalised ? helpers::unicode_lower(helpers::decode_html_entities(field.text))
                                       : helpers::unicode_lower(field.text);
    }
    if (matcher_ == nullptr) return field.lowered->find(rule.keywords[k]) != std::string::npos;
    if (!field.found) {
      field.found.emplace(matcher_->keyword_count(), 0);
      matcher_->scan(*field.lowered, *field.found);
    }
    return (*field.found)[rule.keyword_ids[k]] != 0;
  }

  Field fields_[3];
  const KeywordMatcher* matcher_;
};

// The vendor test: the domain is the vendor's normalised URL or one of its
// subdomains (a longer name that merely ends with the same letters is not).
bool vendor_trusts(const TrustedVendor& vendor, std::string_view domain) {
  const std::string_view v = vendor.domain;
  if (v.empty()) return false;
  if (domain == v) return true;
  return domain.size() > v.size() && domain.substr(domain.size() - v.size()) == v &&
         domain[domain.size() - v.size() - 1] == '.';
}

const TrustedVendor* first_trusting_vendor(std::string_view domain, const std::vector<TrustedVendor>& vendors) {
  if (domain.empty()) return nullptr;
  for (const TrustedVendor& vendor : vendors) {
    if (vendor_trusts(vendor, domain)) return &vendor;
  }
  return nullptr;
}

ClassificationResult inbox() { return ClassificationResult{kInbox, std::nullopt, 0}; }

// Which rules a pass tries: all of them, or only the sender block rules
// (the pass ahead of a contact's folder).
enum class RulePass { All, SenderBlocks };

// The rules in order, each with its keyword test and vendor gate; none
// when no rule decides. `need_days` skips the rules whose retention period
// is unreadable.
std::optional<ClassificationResult> decide_by_rules(std::string_view sender_email, MessageTexts& texts,
                                                    const std::vector<TrustedVendor>& vendors,
                                                    const std::vector<RuleEntry>& rules, bool need_days,
                                                    RulePass pass) {
  const std::string domain = sender_domain_for_rules(sender_email);
  // The gate asks the same question of every rule: found once, when needed.
  std::optional<const TrustedVendor*> vendor;
  for (const RuleEntry& rule : rules) {
    if (pass == RulePass::SenderBlocks && !rule.sender_block) continue;
    if (need_days && !rule.auto_delete_days) continue;
    if (!rule.keywords.empty() && !texts.keyword_hits(rule)) continue;
    const std::int64_t days = rule.auto_delete_days.value_or(0);
    if (!rule.require_trusted_vendor) return ClassificationResult{rule.folder, rule.id, days};
    if (!vendor) vendor = first_trusting_vendor(domain, vendors);
    if (*vendor == nullptr) continue;
    const bool takes_vendor_folder = rule.folder == kVendorsFolder && rule.keywords.empty();
    if (takes_vendor_folder && !helpers::is_blank((*vendor)->folder)) {
      return ClassificationResult{(*vendor)->folder, rule.id, days};
    }
    return ClassificationResult{rule.folder, rule.id, days};
  }
  return std::nullopt;
}

// The whole algorithm over a contact lookup and a rule pass. A sender with
// a contact folder is filed there unless a sender block rule takes the
// message first: blocking a sender from the address book blocks them.
template <class ContactLookup, class DecideByRules>
ClassificationResult classify_with(std::string_view from, std::string_view subject, std::string_view body,
                                   bool need_days, const KeywordMatcher* matcher, ContactLookup&& contact_folder,
                                   DecideByRules&& decide) {
  const std::string sender_email = helpers::extract_sender_email(from);
  const std::string_view trimmed = helpers::trim_view(sender_email);
  MessageTexts texts(from, subject, body, matcher);
  if (!trimmed.empty()) {
    std::string folder = contact_folder(trimmed);
    if (!helpers::is_blank(folder)) {
      if (auto blocked = decide(sender_email, texts, need_days, RulePass::SenderBlocks)) return std::move(*blocked);
      return ClassificationResult{std::move(folder), std::nullopt, 0};
    }
  }
  return decide(sender_email, texts, need_days, RulePass::All).value_or(inbox());
}

// The vendor and rule tables of one call, read when a rule pass first
// needs them.
struct PerCallTables {
  db::Database& db;
  std::optional<std::vector<TrustedVendor>> vendors;
  std::optional<std::vector<RuleEntry>> rules;

  std::optional<ClassificationResult> decide(std::string_view sender_email, MessageTexts& texts, bool days,
                                             RulePass pass) {
    if (!vendors) vendors = read_vendors(db);
    if (!rules) rules = read_rules(db);
    return decide_by_rules(sender_email, texts, *vendors, *rules, days, pass);
  }
};

ClassificationResult classify_per_call(db::Database& db, std::string_view from, std::string_view subject,
                                       std::string_view body, bool need_days) {
  PerCallTables tables{db, std::nullopt, std::nullopt};
  return classify_with(
      from, subject, body, need_days, nullptr,
      [&](std::string_view email) { return contact_folder_for_sender(db, email); },
      [&](std::string_view sender_email, MessageTexts& texts, bool days, RulePass pass) {
        return tables.decide(sender_email, texts, days, pass);
      });
}

// ---- parse_rule_keywords ------------------------------------------------

// Accepts exactly one JSON array whose elements are all strings.
class StringArrayReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<std::string> items;

  bool start_array(std::size_t) override { return depth_++ == 0; }
  bool end_array() override { return --depth_ == 0; }
  bool string(string_t& value) override {
    if (depth_ != 1) return false;  // a bare string is JSON, but not a list
    items.push_back(std::move(value));
    return true;
  }
  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t) override { return false; }
  bool number_unsigned(number_unsigned_t) override { return false; }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return false; }
  bool key(string_t&) override { return false; }
  bool end_object() override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  int depth_ = 0;
};

void keep_trimmed(std::vector<std::string>& out, std::string_view piece) {
  const std::string_view trimmed = helpers::trim_view(piece);
  if (!trimmed.empty()) out.emplace_back(trimmed);
}

}  // namespace

std::vector<std::string> parse_rule_keywords(std::string_view keywords) {
  std::vector<std::string> result;
  StringArrayReader reader;
  if (nlohmann::json::sax_parse(keywords.begin(), keywords.end(), &reader)) {
    for (const std::string& item : reader.items) keep_trimmed(result, item);
    return result;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = keywords.find(',', start);
    keep_trimmed(result, keywords.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) return result;
    start = comma + 1;
  }
}

std::string sender_domain_for_rules(std::string_view sender_email) {
  const std::size_t at = sender_email.find('@');
  if (at == std::string_view::npos) return std::string();
  std::string_view piece = sender_email.substr(at + 1);
  piece = piece.substr(0, piece.find('@'));
  piece = helpers::trim_view(piece);
  constexpr std::string_view kStripped = "\"'()>";
  while (!piece.empty() && kStripped.find(piece.front()) != std::string_view::npos) piece.remove_prefix(1);
  while (!piece.empty() && kStripped.find(piece.back()) != std::string_view::npos) piece.remove_suffix(1);
  return helpers::ascii_lower(piece);
}

std::string contact_folder_for_sender(db::Database& db, std::string_view sender_email) {
  const std::string_view trimmed = helpers::trim_view(sender_email);
  if (trimmed.empty()) return std::string();
  return db::contact_folder_by_email(db, trimmed);
}

std::string vendor_folder_for_domain(std::string_view sender_domain, const std::vector<VendorEntry>& vendors) {
  if (sender_domain.empty()) return std::string();
  for (const VendorEntry& entry : vendors) {
    const TrustedVendor vendor{helpers::normalize_vendor_url(entry.vendor_url), entry.folder};
    if (vendor_trusts(vendor, sender_domain)) return vendor.folder;
  }
  return std::string();
}

ClassificationResult classify_message(db::Database& db, std::string_view from, std::string_view subject,
                                      std::string_view body) {
  return classify_per_call(db, from, subject, body, true);
}

std::string classify_folder(db::Database& db, std::string_view from, std::string_view subject,
                            std::string_view body) {
  return classify_per_call(db, from, subject, body, false).folder;
}

std::optional<std::string> block_rule_before_contact(db::Database& db, std::string_view from,
                                                     std::string_view subject, std::string_view body) {
  const std::string sender_email = helpers::extract_sender_email(from);
  if (helpers::is_blank(contact_folder_for_sender(db, sender_email))) return std::nullopt;
  PerCallTables tables{db, std::nullopt, std::nullopt};
  MessageTexts texts(from, subject, body, nullptr);
  auto blocked = tables.decide(sender_email, texts, false, RulePass::SenderBlocks);
  if (!blocked || !blocked->matched_rule_id) return std::nullopt;
  for (const RuleEntry& rule : *tables.rules) {
    if (rule.id == *blocked->matched_rule_id) return rule.name;
  }
  return std::nullopt;
}

// ---- TransactionClassifier ----------------------------------------------

TransactionClassifier::TransactionClassifier(db::Database& db) {
  // Outside a transaction the three tables are read in one of their own,
  // so they come from one state of the store even while others write.
  std::optional<db::Transaction> reading;
  if (!db.in_transaction()) {
    if (auto begun = db::Transaction::begin(db)) reading.emplace(std::move(*begun));
  }
  vendors_ = read_vendors(db);
  rules_ = read_rules(db);
  index_keywords();
  read_contacts(db);
  if (reading) (void)reading->commit();
}

void TransactionClassifier::read_contacts(db::Database& db) {
  // The same rows `lower(email) = lower(?1)` would find, first row first:
  // SQLite's lower() folds ASCII letters only, and a NULL e-mail equals
  // nothing.
  for (db::ContactFolderRow& row : db::read_live_contact_folders(db)) {
    contacts_.emplace(helpers::ascii_lower(row.email), std::move(row.folder));
  }
}

void TransactionClassifier::index_keywords() {
  std::vector<std::string> distinct;
  std::unordered_map<std::string, std::uint32_t> ids;
  for (RuleEntry& rule : rules_) {
    for (const std::string& keyword : rule.keywords) {
      auto [at, added] = ids.emplace(keyword, static_cast<std::uint32_t>(distinct.size()));
      if (added) distinct.push_back(keyword);
      rule.keyword_ids.push_back(at->second);
    }
  }
  matcher_ = KeywordMatcher::build(distinct);
}

ClassificationResult TransactionClassifier::classify(std::string_view from, std::string_view subject,
                                                     std::string_view body, bool need_days) const {
  return classify_with(
      from, subject, body, need_days, matcher_ ? &*matcher_ : nullptr,
      [&](std::string_view email) {
        auto found = contacts_.find(helpers::ascii_lower(email));
        return found == contacts_.end() ? std::string() : found->second;
      },
      [&](std::string_view sender_email, MessageTexts& texts, bool days, RulePass pass) {
        return decide_by_rules(sender_email, texts, vendors_, rules_, days, pass);
      });
}

ClassificationResult TransactionClassifier::classify_message(std::string_view from, std::string_view subject,
                                                             std::string_view body) const {
  return classify(from, subject, body, true);
}

std::string TransactionClassifier::classify_folder(std::string_view from, std::string_view subject,
                                                   std::string_view body) const {
  return classify(from, subject, body, false).folder;
}

// ---- Header store -------------------------------------------------------

namespace {
db::HeaderClassification as_header_classification(ClassificationResult result) {
  return db::HeaderClassification{std::move(result.folder), std::move(result.matched_rule_id),
                                  result.auto_delete_days};
}
}  // namespace

db::HeaderClassifier header_classifier(db::Database& db) {
  return [&db](std::string_view from, std::string_view subject) {
    return as_header_classification(classify_message(db, from, subject, ""));
  };
}

db::HeaderClassifier header_classifier(const TransactionClassifier& classifier) {
  return [&classifier](std::string_view from, std::string_view subject) {
    return as_header_classification(classifier.classify_message(from, subject, ""));
  };
}

}  // namespace vantaro::sorting
