#include "app/start_rows.hpp"

#include <utility>

#include "app/commands/imap/mail_results.hpp"
#include "app/commands/record_results.hpp"
#include "base/json.hpp"
#include "db/accounts.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"

namespace vantaro {

namespace {

// A store busy at start-up gives no rows rather than a later first frame.
constexpr int kBusyMs = 200;
constexpr const char* kInbox = "INBOX";

}  // namespace

std::optional<std::string> start_rows_text(const std::string& path, std::uint32_t limit) {
  auto db = db::Database::open_file_read_only(path, kBusyMs);
  if (!db) return std::nullopt;
  auto accounts = db::list_accounts(*db);
  if (!accounts || accounts->empty()) return std::nullopt;
  // The account the page makes active when its list arrives: the first.
  const std::string account_id = accounts->front().id;
  Json list = Json::array();
  for (const auto& account : *accounts) list.push_back(commands::summary_json(account));
  Json cached = commands::header_list_result(true, "", kInbox,
                                             db::list_cached_headers(*db, account_id, kInbox, limit));
  Json rows = Json::object();
  rows["accountId"] = account_id;
  rows["mailbox"] = kInbox;
  rows["accounts"] = std::move(list);
  rows["headers"] = std::move(cached["headers"]);
  return dump_json(rows);
}

}  // namespace vantaro
