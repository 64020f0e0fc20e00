#include "mail/message_fetch.hpp"

#include <optional>
#include <string>
#include <utility>

#include "helpers/text.hpp"
#include "imap_client/flags.hpp"
#include "mail/account_connection.hpp"
#include "mail/session_pool.hpp"
#include "mail/sorted_message.hpp"

namespace vantaro::mail {

namespace {

// Decodes, sorts, scores and stores a fetched source.
FetchedMessage store_fetched(db::Database& db, const std::string& account_id, const std::string& mailbox,
                             std::uint32_t uid, std::string source, imap::SeenFlagged flags) {
  DecodedMessage m = decode_message(source);
  SortedMessage sorted = sort_and_score(db, account_id, mailbox, uid, m, std::move(source));
  sorted.row.seen = flags.seen;
  sorted.row.flagged = flags.flagged;
  db::upsert_message(db, sorted.row);

  FetchedMessage fetched;
  fetched.message = std::move(m);
  fetched.source = std::move(sorted.row.raw_source);
  fetched.verdict = std::move(sorted.verdict);
  return fetched;
}

}  // namespace

std::optional<CachedOpen> open_cached_message(db::Database& db, const std::string& account_id,
                                              const std::string& mailbox, std::uint32_t uid, Seen seen) {
  auto row = db::read_cached_message(db, account_id, mailbox, uid);
  if (!row) return std::nullopt;
  if (helpers::is_blank(row->raw_source) && helpers::is_blank(row->body_text) &&
      helpers::is_blank(row->body_html)) {
    return std::nullopt;
  }
  CachedOpen open;
  open.parts = parts_from_cached_source(row->raw_source, std::move(row->body_html));
  open.row = std::move(*row);
  if (seen == Seen::Mark) db::update_message_flags(db, account_id, mailbox, uid, true, std::nullopt);
  return open;
}

Result<std::optional<FetchedMessage>> fetch_message(db::Database& db, const std::string& account_id,
                                                    const std::string& mailbox, std::uint32_t uid,
                                                    Seen seen) {
  // A UID taken from a list cached under another UIDVALIDITY names
  // another message now, which is not opened in its place.
  auto lease = open_selected(account_id, mailbox, &db);
  if (!lease) return std::move(lease).take_error();
  PooledSession& session = *lease;
  auto fetched =
      session->uid_fetch(std::to_string(uid), "(UID FLAGS BODY.PEEK[])", imap::FetchKind::Message);
  if (!fetched) return Err("UID FETCH failed: ", fetched.failure());
  // Only the answer that carries this UID counts (the session drops the
  // others); none means no such message on the server: nothing to decode
  // or store.
  if (fetched->empty()) return std::optional<FetchedMessage>();

  imap::FetchItem& answer = fetched->front();
  imap::SeenFlagged flags;
  if (answer.flags) flags = imap::flags_seen_flagged(*answer.flags);
  // An opened message is being read, whatever the server says.
  if (seen == Seen::Mark) flags.seen = true;
  std::string source;  // none without the whole-message section
  for (auto& [name, content] : answer.sections) {
    if (name == "BODY[]" && content) {
      source = std::move(*content);
      break;
    }
  }
  fetched->clear();
  FetchedMessage stored = store_fetched(db, account_id, mailbox, uid, std::move(source), flags);
  session.give_back();
  return std::optional<FetchedMessage>(std::move(stored));
}

void mark_seen_on_server(const std::string& account_id, const std::string& mailbox, std::uint32_t uid) {
  // Nothing is flagged in a mailbox whose UIDs no longer name what was
  // opened.
  auto session = open_selected(account_id, mailbox);
  if (!session) return;
  (void)(*session)->uid_store(std::to_string(uid), "+FLAGS (\\Seen)");
  (void)(*session)->noop();
}

}  // namespace vantaro::mail
