#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/background.hpp"
#include "app/commands/commands.hpp"
#include "app/commands/imap/mail_results.hpp"
#include "mail/attachments.hpp"
#include "mail/message_decoding.hpp"
#include "mail/message_fetch.hpp"
#include "mail/sorted_message.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "mime/mime.hpp"
#include "helpers/text.hpp"

namespace vantaro::commands {

namespace {

// Sets \Seen on the server for an opened message, on the mail-jobs lane so
// the command does not wait for it (and it never waits behind AI checks).
// It keeps copies of the three values and nothing else.
void mark_seen_in_background(std::string account_id, std::string mailbox, std::uint32_t uid) {
  mail_jobs_lane().post([account_id = std::move(account_id), mailbox = std::move(mailbox), uid] {
    mail::mark_seen_on_server(account_id, mailbox, uid);
  });
}

// The stored reasons: a JSON array of strings, else none.
std::vector<std::string> parse_reasons(const std::string& text) {
  const Json parsed = Json::parse(text, nullptr, false);
  std::vector<std::string> reasons;
  if (!parsed.is_array()) return reasons;
  for (const Json& item : parsed) {
    if (!item.is_string()) return {};
    reasons.push_back(item.get<std::string>());
  }
  return reasons;
}

// The cached source of one message as stored, read on a connection that is
// released before the caller works on the source.
Result<std::string> read_cached_source(const std::string& account_id, const std::string& mailbox,
                                       std::uint32_t uid) {
  auto db = db::open_database();
  if (!db) return Err(db.failure());
  auto read = db::read_raw_source(*db, account_id, mailbox, uid);
  if (!read) return Err("Cached message not found: ", read.failure());
  return read;
}

// The answer from a usable cached row as stored, its attachments and inline
// images taken from the cached source.
std::string answer_from_cache(mail::CachedOpen cached, const std::string& mailbox, std::uint32_t uid,
                              bool with_source) {
  db::CachedMessageView& row = cached.row;
  MessageDetail d;
  d.with_source = with_source;
  d.message = "Loaded message (cached)";
  d.mailbox = mailbox;
  d.uid = uid;
  d.subject = std::move(row.subject);
  d.from = std::move(row.from_addr);
  d.to = std::move(row.to_addr);
  d.cc = std::move(row.cc_addr);
  d.date = std::move(row.date);
  d.body = std::move(row.body_text);
  d.body_html = std::move(cached.parts.html);
  d.has_html = row.has_html != 0;
  d.attachments = std::move(cached.parts.attachments);
  if (with_source) d.raw_source = mail::source_as_text(std::move(row.raw_source));
  d.security_score = row.security_score;
  d.security_level = std::move(row.security_level);
  d.security_reasons = parse_reasons(row.security_reasons);
  return message_detail_text(std::move(d));
}

// The answer from a message fetched from the server and stored.
MessageDetail fetched_detail(mail::FetchedMessage fetched, const std::string& mailbox, std::uint32_t uid,
                             bool with_source) {
  mail::DecodedMessage& m = fetched.message;
  MessageDetail d;
  d.with_source = with_source;
  d.message = "Loaded message";
  d.mailbox = mailbox;
  d.uid = uid;
  d.subject = std::move(m.headers.subject);
  d.from = std::move(m.headers.from);
  d.to = std::move(m.headers.to);
  d.cc = std::move(m.headers.cc);
  d.date = std::move(m.headers.date);
  d.body = std::move(m.text_body);
  d.body_html = std::move(m.html_body);
  d.has_html = m.has_html;
  if (with_source) d.raw_source = mail::source_as_text(std::move(fetched.source));
  d.security_score = fetched.verdict.score;
  d.security_level = std::move(fetched.verdict.level);
  d.security_reasons = std::move(fetched.verdict.reasons);
  d.attachments = std::move(m.attachments);
  return d;
}

}  // namespace

VANTARO_COMMAND(imapFetchMessage) {
  (void)app;
  const std::string& account_id = args.text("accountId");
  const std::string& mailbox = args.text("mailbox");
  const std::uint32_t uid = args.u32("uid");
  // The page leaves the source out of the record it shows (it can be many
  // times the body) and reads it with imapReadRawSource when it needs it.
  const bool with_source = args.opt_bool("withSource").value_or(true);
  // The page reads a message ahead of the user (to have it ready) with
  // markSeen false: the read leaves it unread, in the cache and on the
  // server; an opening (the field left out) marks it seen.
  const mail::Seen seen = args.opt_bool("markSeen").value_or(true) ? mail::Seen::Mark : mail::Seen::Keep;
  const auto marked = [&] {
    if (seen == mail::Seen::Mark) mark_seen_in_background(account_id, mailbox, uid);
  };

  auto db = db::open_database();
  if (!db) return CommandOutput::of(message_detail_error(db.error(), mailbox, uid));

  if (auto cached = mail::open_cached_message(*db, account_id, mailbox, uid, seen)) {
    std::string answer = answer_from_cache(std::move(*cached), mailbox, uid, with_source);
    marked();
    return CommandOutput::of_written(std::move(answer));
  }

  auto fetched = mail::fetch_message(*db, account_id, mailbox, uid, seen);
  if (!fetched) return CommandOutput::of(message_detail_error(fetched.error(), mailbox, uid));
  if (!*fetched) {
    marked();
    MessageDetail empty;
    empty.message = "Loaded message";
    empty.mailbox = mailbox;
    empty.uid = uid;
    empty.with_source = with_source;
    return CommandOutput::of(message_detail_json(std::move(empty)));
  }
  MessageDetail detail = fetched_detail(std::move(**fetched), mailbox, uid, with_source);
  marked();
  return CommandOutput::of_written(message_detail_text(std::move(detail)));
}

// The cached source of one message as text, as imapFetchMessage answers it
// from the cache; nothing is fetched and nothing is marked.
VANTARO_COMMAND(imapReadRawSource) {
  (void)app;
  auto source = read_cached_source(args.text("accountId"), args.text("mailbox"), args.u32("uid"));
  if (!source) return CommandOutput::of(command_result(false, source.error()));
  return CommandOutput::of_written(raw_source_text(mail::source_as_text(std::move(*source))));
}

namespace {

// The decoded bytes of one part of a cached source, or the rejection text.
Result<std::string> cached_part_bytes(const std::string& account_id, const std::string& mailbox,
                                      std::uint32_t uid, const std::string& part_index) {
  auto read = read_cached_source(account_id, mailbox, uid);
  if (!read) return Err(read.failure());
  const std::string source = std::move(*read);
  if (helpers::is_blank(source)) return Err("Cached raw source is empty");
  auto parsed = helpers::MimeMessage::parse(source);
  if (!parsed) return Err("Failed to parse cached raw source: ", parsed.failure());
  auto part = mail::find_part_by_index(parsed->root(), "", part_index);
  if (!part) return Err(ErrorKind::input, "Attachment part '" + part_index + "' not found");
  auto bytes = part->decoded_bytes();
  if (!bytes) return Err("Failed to read attachment body: ", bytes.failure());
  return bytes;
}

}  // namespace

VANTARO_COMMAND(imapDownloadAttachment) {
  (void)app;
  // The source and its parse are gone before the bytes are answered.
  auto bytes = cached_part_bytes(args.text("accountId"), args.text("mailbox"), args.u32("uid"),
                                 args.text("partIndex"));
  if (!bytes) return CommandOutput::fail(bytes.error());
  return CommandOutput::of_bytes(std::move(*bytes));
}

}  // namespace vantaro::commands
