/*
 * Answers the page with message headers, either after asking the server for new ones or from the
 * cache alone, and clears a mailbox's cache. The engine returns headers together with an outcome,
 * and the text built from that outcome tells the page whether the list is fresh or a fallback.
 */
#include <cstdint>
#include <string>
#include <utility>

#include "app/commands/commands.hpp"
#include "app/commands/imap/mail_results.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "mail/cache_refresh.hpp"
#include "mail/header_fetch.hpp"
#include "mail/send.hpp"

namespace vantaro::commands {

namespace {

// The answer's text for each outcome of a header fetch; the count is that
// of the headers listed with it.
std::string header_fetch_text(const mail::HeaderFetch& fetch) {
  const std::string count = std::to_string(fetch.headers.size());
  switch (fetch.outcome) {
    case mail::HeaderFetch::Outcome::Loaded:
      return "Loaded " + count + " headers";
    case mail::HeaderFetch::Outcome::NothingNew:
      return "No new messages on server. Loaded " + count + " cached headers.";
    case mail::HeaderFetch::Outcome::Unavailable:
      return "IMAP unavailable, showing " + count + " cached headers. Error: " + fetch.error;
    case mail::HeaderFetch::Outcome::StepFailed:
      // Leaves the switch for the return below, which names the step. With a step called "FETCH",
      // 12 headers and the error "timeout" it reads "FETCH failed, showing 12 cached headers.
      // Error: timeout".
      break;
  }
  return std::string(fetch.failed_step) + " failed, showing " + count + " cached headers. Error: " + fetch.error;
}

}  // namespace

VANTARO_COMMAND(imapFetchHeaders) {
  (void)app;
  const std::string& account_id = args.text("accountId");
  const std::string& mailbox = args.text("mailbox");
  const std::uint32_t limit = args.u32("limit");
  auto db = db::open_database();
  if (!db) return CommandOutput::of(header_list_result(false, db.error(), mailbox, {}));
  mail::HeaderFetch fetch = mail::fetch_new_headers(*db, account_id, mailbox, limit);
  // Built before the headers are moved into the answer, because the text counts them.
  std::string text = header_fetch_text(fetch);
  // A send whose copy did not follow is told before the fetch's own text.
  if (std::string missed = mail::take_missed_sent_copies(*db, account_id); !missed.empty()) {
    text = missed + " " + text;
  }
  // `ok` is true even when the server could not be reached: cached headers are still a usable
  // answer, and the trouble is told only in the text. Only a database that does not open makes
  // this command fail.
  return CommandOutput::of(header_list_result(true, std::move(text), mailbox, std::move(fetch.headers)));
}

VANTARO_COMMAND(imapLoadCachedHeaders) {
  (void)app;
  const std::string& mailbox = args.text("mailbox");
  auto db = db::open_database();
  if (!db) return CommandOutput::of(header_list_result(false, db.error(), mailbox, {}));
  auto headers = db::list_cached_headers(*db, args.text("accountId"), mailbox, args.u32("limit"));
  // The count is taken here because the headers are moved away in the next statement.
  std::string text = "Loaded " + std::to_string(headers.size()) + " cached headers";
  return CommandOutput::of(header_list_result(true, std::move(text), mailbox, std::move(headers)));
}

VANTARO_COMMAND(imapClearCache) {
  (void)app;
  // Goes through the mail engine, which reports how many messages were removed; no connection is
  // opened here, unlike in the two commands above.
  auto cleared = mail::clear_cache_for_refetch(args.text("accountId"), args.text("mailbox"));
  if (!cleared) return CommandOutput::of(command_result(false, cleared.error()));
  return CommandOutput::of(command_result(true, "Cleared " + std::to_string(*cleared) + " cached messages"));
}

}  // namespace vantaro::commands
