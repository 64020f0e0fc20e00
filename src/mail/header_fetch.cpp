#include "mail/header_fetch.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helpers/text.hpp"
#include "imap_client/flags.hpp"
#include "mail/message_decoding.hpp"
#include "mail/session_pool.hpp"
#include "sorting/classification.hpp"

namespace vantaro::mail {

namespace {

constexpr const char* kHeaderItems = "(UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])";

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

// Stores every fetched header in one transaction that takes the write lock
// at once: each store reads the row's folder before it writes, and a
// deferred transaction that has read cannot take the lock later while
// another connection writes. The sorting tables are read once for all of
// them, and the store's statements are prepared once. A header without a
// UID or a header section is skipped. A store that fails (a full disk, a
// read-only or locked store) rolls the whole transaction back and gives the
// engine's text, as does a failing COMMIT: the headers are stored all
// together or not at all, and a failure is never told as a load.
Result<void> store_headers(db::Database& db, const std::string& account_id, const std::string& mailbox,
                           const std::vector<imap::FetchItem>& items) {
  auto tx = db::Transaction::begin(db, true);
  if (!tx) return std::move(tx).take_error();
  const sorting::TransactionClassifier classifier(db);
  const db::HeaderClassifier classify = sorting::header_classifier(classifier);
  db::HeaderRowWriter writer(db);
  for (const imap::FetchItem& item : items) {
    const std::string* section = item.section_starting("BODY[HEADER");
    if (!item.uid || section == nullptr) continue;
    const imap::SeenFlagged state = item.flags ? imap::flags_seen_flagged(*item.flags) : imap::SeenFlagged{};
    ListedFields fields = extract_listed_fields(*section);
    db::HeaderRow row;
    row.account_id = account_id;
    row.mailbox = mailbox;
    row.uid = *item.uid;
    row.subject = std::move(fields.subject);
    row.from_addr = std::move(fields.from);
    row.date = std::move(fields.date);
    row.seen = state.seen;
    row.flagged = state.flagged;
    if (auto written = writer.write(row, classify); !written) return written;  // rolled back
  }
  if (auto committed = tx->commit(); !committed) return committed;
  return Ok();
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
  auto selected = session.first([&](imap::Session& s) { return s.select(mailbox); });
  if (!selected) return failed("SELECT", selected.error());
  // A mailbox with a new UIDVALIDITY has lost its cached rows, and the
  // fetch starts anew. Noting the value is the fetch's first store write,
  // so a store that cannot take it fails as the header transaction does.
  if (selected->uid_validity) {
    auto noted = db::note_uid_validity(db, account_id, mailbox, *selected->uid_validity);
    if (!noted) return failed("DB transaction", noted.error());
  }

  // Only UIDs above the cached maximum are new, and of those the newest
  // are fetched, as many as the fetch cap allows. They are all among the
  // last messages of the mailbox, as many as that cap: message numbers run
  // in UID order. So their UIDs are read by number, from the end the SELECT
  // gave, and the answer stays small in a mailbox of any size.
  const std::optional<std::int64_t> max_uid = db::max_cached_uid(db, account_id, mailbox);
  const std::size_t cap = fetch_cap(limit);
  auto found = session->newest_uids(selected->exists, static_cast<std::uint32_t>(cap));
  if (!found) return failed("UID SEARCH", found.error());
  std::vector<std::uint32_t> fresh;
  for (std::uint32_t uid : *found) {
    if (!max_uid || static_cast<std::int64_t>(uid) > *max_uid) fresh.push_back(uid);
  }
  if (fresh.empty()) {
    result.outcome = HeaderFetch::Outcome::NothingNew;
    return;
  }

  auto fetched = session->uid_fetch(newest_uid_set(std::move(fresh), cap), kHeaderItems);
  if (!fetched) return failed("FETCH", fetched.error());
  if (auto stored = store_headers(db, account_id, mailbox, *fetched); !stored) {
    return failed("DB transaction", stored.error());
  }
  result.outcome = HeaderFetch::Outcome::Loaded;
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
