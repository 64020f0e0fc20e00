#include "sorting/resort.hpp"

#include <string_view>

#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "db/time_text.hpp"
#include "mime/mail_text.hpp"
#include "helpers/text.hpp"
#include "sorting/classification.hpp"
#include "sorting/domain_tests.hpp"

namespace vantaro::sorting {

namespace {

// The shared re-sort: candidates read by the LIKE `pattern` before anything
// is written, then, in one transaction with one time, each message that
// `concerns` accepts classified again and filed. The transaction takes the
// write lock when it begins (waiting out another writer), so that its
// updates cannot fail on a lock held elsewhere once it has read the tables.
// Failures are silent; a failed commit rolls every update back.
template <class Concerns>
void resort(db::Database& db, const std::string& pattern, Concerns concerns) {
  const auto candidates = db::find_resort_candidates(db, pattern);
  if (candidates.empty()) return;
  auto tx = db::Transaction::begin(db, true);
  if (!tx) return;
  const std::string now = db::now_rfc3339();
  // The tables are read once: inside this transaction no other connection
  // can change them.
  const TransactionClassifier classifier(db);
  for (const auto& message : candidates) {
    if (!concerns(message)) continue;
    const std::string folder =
        classifier.classify_folder(message.from_addr, message.subject, message.body_text);
    (void)db::set_resorted_folder(db, message, folder, now);
  }
  (void)tx->commit();
}

}  // namespace

void resort_vendor_messages(db::Database& db, const std::string& vendor_url) {
  const std::string normal = helpers::normalize_vendor_url(vendor_url);
  if (normal.empty()) return;
  resort(db, "%" + normal + "%", [&](const db::ResortCandidate& m) {
    return is_domain_or_subdomain(helpers::extract_email_domain(m.from_addr), normal);
  });
}

void resort_contact_messages(db::Database& db, const std::string& email) {
  const std::string key = helpers::unicode_lower(helpers::trim(email));
  if (key.empty()) return;
  const std::string domain = helpers::trim(domain_piece(key));
  resort(db, "%" + (domain.empty() ? key : domain) + "%", [&](const db::ResortCandidate& m) {
    if (helpers::unicode_lower(m.from_addr).find(key) != std::string::npos) return true;
    return !domain.empty() &&
           is_domain_or_subdomain(helpers::extract_email_domain(m.from_addr), domain);
  });
}

}  // namespace vantaro::sorting
