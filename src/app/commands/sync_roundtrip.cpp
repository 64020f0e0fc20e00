/*
 * Runs one sync exchange: pending local rows and the stored cursor go out in a single POST, then
 * the reply's accepted rows are marked synced and its remote rows are stored with the new cursor.
 * read_sync_config supplies the address and token that run_sync_roundtrip needs. The phases run
 * strictly in order and the first failure ends the run, so nothing is marked or stored unless the
 * reply was read and reports ok. One mutex for the whole process keeps round trips from
 * overlapping.
 */
#include "app/commands/sync_roundtrip.hpp"

#include <cstdlib>
#include <mutex>

#include "app/command_output.hpp"
#include "app/commands/sync_wire.hpp"
#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/sync_apply.hpp"
#include "db/sync_rows.hpp"
#include "db/sync_state.hpp"
#include "helpers/text.hpp"
#include "platform/credential_store.hpp"
#include "platform/host_name.hpp"
#include "platform/http.hpp"
#include "platform/http_text.hpp"

namespace vantaro::commands {

namespace {

using Clock = std::chrono::steady_clock;
using db::kSyncTableCount;

constexpr const char* kNotConfigured = "Sync is not configured: ";

// The local static is created on first use and shared by all callers. Without it, two runs could
// collect and send the same pending rows.
std::mutex& roundtrip_mutex() {
  static std::mutex m;
  return m;
}

std::chrono::microseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

// The lists in the order they are applied.
constexpr std::size_t kApplyOrder[kSyncTableCount] = {
    db::kSyncAccounts, db::kSyncSortingRules, db::kSyncSavedThemes,
    db::kSyncContacts, db::kSyncVendors,      db::kSyncVirtualFolders};

// Steps 14 to 16: every remote row, then the cursor, in one IMMEDIATE
// transaction that keeps what was stored before a failing row (each
// statement commits by itself when the write lock cannot be had).
Result<void> store_reply(const SyncReply& reply) {
  auto db = db::open_database();
  if (!db) return std::move(db).take_error();
  auto tx = db::Transaction::begin(*db, true);
  // Commits even when a row has failed, which is what keeps the rows stored before it. The row's
  // error takes precedence; a commit error is reported only if everything else succeeded. Without
  // a transaction there is nothing to commit and the outcome passes through.
  auto settle = [&](Result<void> outcome) -> Result<void> {
    if (!tx) return outcome;
    auto committed = tx->commit();
    if (!committed && outcome) return Err("Failed to store remote rows: ", committed.failure());
    return outcome;
  };
  db::RemoteRowApplier applier(*db);
  for (std::size_t t : kApplyOrder) {
    for (const ArgValue* row : reply.remote[t]) {
      auto applied = applier.apply(t, *row);
      if (!applied) return settle(std::move(applied));
    }
  }
  // The cursor is written last, once every row has been applied. A failing row returns earlier and
  // leaves the old cursor, so the next request asks from the same point again.
  return settle(db::sync_set_server_cursor(*db, reply.server_cursor));
}

// The counts are the sizes of the lists in the reply, not the number of local rows that changed.
Json roundtrip_result(const SyncReply& reply) {
  Json out = command_result(true, "Sync roundtrip completed");
  out["server_cursor"] = reply.server_cursor;
  const auto& tables = db::sync_tables();
  for (std::size_t t = 0; t < kSyncTableCount; ++t) {
    out[std::string("accepted_") + tables[t].list_key] = reply.accepted[t].size();
  }
  for (std::size_t t = 0; t < kSyncTableCount; ++t) {
    out[std::string("remote_") + tables[t].list_key] = reply.remote[t].size();
  }
  return out;
}

}  // namespace

// Checks the address before touching the credential store, and fails with the first setting that
// is missing or unusable.
Result<SyncConfig> read_sync_config(platform::CredentialStore& store) {
  const char* url = std::getenv(kSyncUrlVariable);
  if (url == nullptr || *url == '\0') {
    return Err(ErrorKind::configuration, std::string(kNotConfigured) + kSyncUrlVariable + " is not set");
  }
  std::string base = url;
  const std::string scheme = helpers::ascii_lower(std::string_view(base).substr(0, 8));
  if (scheme != "https://" || base.size() == 8) {
    return Err(ErrorKind::configuration, std::string(kNotConfigured) + kSyncUrlVariable + " must be an https URL");
  }
  while (base.size() > 8 && base.back() == '/') base.pop_back();

  auto entry = store.entry(kSyncTokenService, kSyncTokenUser);
  if (!entry) return Err(kNotConfigured, entry.failure());
  auto token = (*entry)->read();
  if (!token) return Err(kNotConfigured, token.failure());
  // An absent token and an empty one are treated alike, so a request never goes out with an empty
  // token.
  if (!token->has_value() || (*token)->empty()) {
    return Err(ErrorKind::configuration, std::string(kNotConfigured) + "no sync_token in the credential store");
  }
  return SyncConfig{base + "/api/sync/roundtrip", std::move(**token)};
}

// Takes the first variable that is set and holds valid UTF-8. One with invalid bytes is passed
// over, since the name is written into the request; the system host name and then a fixed text are
// the fallbacks.
std::string sync_device_name() {
  for (const char* variable : {"COMPUTERNAME", "HOSTNAME"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && helpers::is_valid_utf8(value)) return value;
  }
  if (auto host = platform::system_host_name()) return std::move(*host);
  return "Unknown Device";
}

Result<Json> run_sync_roundtrip(const SyncConfig& config, SyncPhaseTimes* times) {
  // Held until the function returns, network wait included, so a second caller waits for the whole
  // first round trip.
  std::lock_guard lock(roundtrip_mutex());
  SyncPhaseTimes local;
  // Lets the phases record their times without a null check. After an early return, phases not
  // reached keep the values they had.
  SyncPhaseTimes& took = times != nullptr ? *times : local;

  // Gathering: every read is done and its connection closed before the
  // request goes out.
  auto started = Clock::now();
  SyncRequestFields fields;
  fields.access_token = config.token;
  fields.app_version = kSyncAppVersion;
  {
    auto db = db::open_database();
    if (!db) return std::move(db).take_error();
    fields.device_id = db::get_or_create_device_id(*db);
    fields.device_name = sync_device_name();
    fields.last_server_cursor = db::cursor_to_send(*db);
  }
  // This same set is handed to mark_sent_rows_synced after the reply, so it has to stay as it was
  // sent.
  auto changes = db::collect_pending_changes();
  if (!changes) return std::move(changes).take_error();

  platform::HttpPost post;
  post.url = config.url;
  post.body = write_sync_request(fields, *changes);
  post.timeout = kSyncRequestTimeout;
  // The body is wanted whatever the status, because the error for a refused request quotes it.
  post.read_body = platform::HttpBodyRead::Always;
  post.max_body = kSyncReplyCap;
  took.collect = since(started);

  // Exchange.
  started = Clock::now();
  const platform::HttpOutcome outcome = platform::http_post(post);
  // A body fault still comes with a status, so it is judged after the status check. A 500 with an
  // unreadable body is told as a server error with empty text, and a 200 with one as a parse
  // failure.
  const bool body_failed = !outcome.ok() && outcome.error->fault == platform::HttpFault::Body;
  if (!outcome.ok() && !body_failed) return Err("Sync request failed: " + outcome.error->text);
  const long status = outcome.reply.status;
  if (status < 200 || status > 299) {
    const std::string text =
        body_failed ? std::string()
                    : platform::decode_body_text(outcome.reply.body, outcome.reply.content_type);
    return Err("Sync server returned " + platform::status_text(status) + ": " + text);
  }
  if (body_failed) return Err("Failed to parse sync response: " + outcome.error->text);
  auto reply = read_sync_reply(outcome.reply.body);
  // Includes parsing the reply as well as the network time.
  took.request = since(started);
  if (!reply) return Err("Failed to parse sync response: ", reply.failure());

  // Settling.
  if (!reply->ok) return Err("Sync server returned ok=false");
  started = Clock::now();
  auto marked = db::mark_sent_rows_synced(reply->accepted, *changes);
  took.mark = since(started);
  // Returning here keeps the remote rows and the new cursor from being stored, so the next run
  // sends the old cursor again.
  if (!marked) return Err("Failed marking rows synced: ", marked.failure());

  started = Clock::now();
  auto stored = store_reply(*reply);
  took.apply = since(started);
  if (!stored) return std::move(stored).take_error();
  return roundtrip_result(*reply);
}

}  // namespace vantaro::commands
