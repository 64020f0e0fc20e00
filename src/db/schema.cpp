#include "db/schema.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "db/builtin_rows.hpp"
#include "db/database.hpp"

namespace vantaro::db {

namespace {

constexpr const char* kCreateAccounts = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  host TEXT NOT NULL,
  port INTEGER NOT NULL,
  username TEXT NOT NULL,
  enc_password TEXT NOT NULL,
  use_tls INTEGER NOT NULL DEFAULT 1,
  smtp_host TEXT NOT NULL DEFAULT '',
  smtp_port INTEGER NOT NULL DEFAULT 587,
  smtp_username TEXT NOT NULL DEFAULT '',
  enc_smtp_password TEXT NOT NULL DEFAULT '',
  smtp_use_tls INTEGER NOT NULL DEFAULT 1,
  sort_order INTEGER NOT NULL DEFAULT 0,
  display_name TEXT NOT NULL DEFAULT '',
  signature TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL DEFAULT '',
  deleted_at TEXT,
  sync_status TEXT NOT NULL DEFAULT 'synced',
  last_synced_at TEXT,
  last_modified_device_id TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
))sql";

// An account whose updated_at was never filled takes its created_at.
constexpr const char* kAccountFixUpdatedAt =
    "UPDATE accounts SET updated_at = created_at WHERE COALESCE(updated_at, '') = ''";

// An account without a place (sort_order 0) gets its creation rank.
constexpr const char* kAccountFixSortOrder =
    "UPDATE accounts SET sort_order = (SELECT COUNT(*) FROM accounts a2 "
    "WHERE a2.created_at <= accounts.created_at) WHERE sort_order = 0";

constexpr const char* kCreateContacts = R"sql(
CREATE TABLE IF NOT EXISTS contacts (
  id TEXT PRIMARY KEY,
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  business_name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  folder TEXT NOT NULL DEFAULT '',
  deleted_at TEXT,
  sync_status TEXT NOT NULL DEFAULT 'synced',
  last_synced_at TEXT,
  last_modified_device_id TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))sql";

constexpr const char* kCreateVirtualFolders = R"sql(
CREATE TABLE IF NOT EXISTS virtual_folders (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  scope TEXT NOT NULL DEFAULT 'account',
  account_id TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 0,
  color TEXT NOT NULL DEFAULT '',
  icon TEXT NOT NULL DEFAULT '',
  auto_delete_days INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  deleted_at TEXT,
  sync_status TEXT NOT NULL DEFAULT 'synced',
  last_synced_at TEXT,
  last_modified_device_id TEXT NOT NULL DEFAULT ''
))sql";

constexpr const char* kIndexVirtualFolders =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_virtual_folders_scope_account_name "
    "ON virtual_folders (scope, account_id, name) WHERE deleted_at IS NULL";

constexpr const char* kCreateVendors = R"sql(
CREATE TABLE IF NOT EXISTS vendors (
  id TEXT PRIMARY KEY,
  vendor_name TEXT NOT NULL DEFAULT '',
  vendor_url TEXT NOT NULL DEFAULT '',
  folder TEXT NOT NULL DEFAULT '',
  deleted_at TEXT,
  sync_status TEXT NOT NULL DEFAULT 'synced',
  last_synced_at TEXT,
  last_modified_device_id TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))sql";

constexpr const char* kCreateAiSettings = R"sql(
CREATE TABLE IF NOT EXISTS ai_settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  provider TEXT NOT NULL DEFAULT 'none',
  ollama_model TEXT NOT NULL DEFAULT 'llama3',
  ollama_url TEXT NOT NULL DEFAULT 'http://localhost:11434',
  openai_key TEXT NOT NULL DEFAULT '',
  enabled INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))sql";

constexpr const char* kSeedAiSettings =
    "INSERT OR IGNORE INTO ai_settings (id, provider, ollama_model, ollama_url, enabled, "
    "created_at, updated_at) VALUES (1, 'none', 'llama3', 'http://localhost:11434', 0, "
    "datetime('now'), datetime('now'))";

constexpr const char* kCreateSortingRules = R"sql(
CREATE TABLE IF NOT EXISTS sorting_rules (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  folder TEXT NOT NULL,
  keywords TEXT NOT NULL DEFAULT '',
  match_from INTEGER NOT NULL DEFAULT 1,
  match_subject INTEGER NOT NULL DEFAULT 1,
  match_body INTEGER NOT NULL DEFAULT 1,
  require_trusted_vendor INTEGER NOT NULL DEFAULT 0,
  ai_enabled INTEGER NOT NULL DEFAULT 0,
  ai_prompt TEXT NOT NULL DEFAULT '',
  priority INTEGER NOT NULL DEFAULT 0,
  enabled INTEGER NOT NULL DEFAULT 1,
  stop_on_match INTEGER NOT NULL DEFAULT 0,
  is_system INTEGER NOT NULL DEFAULT 0,
  auto_delete_days INTEGER NOT NULL DEFAULT 0,
  deleted_at TEXT,
  sync_status TEXT NOT NULL DEFAULT 'synced',
  last_synced_at TEXT,
  last_modified_device_id TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))sql";

constexpr const char* kIndexSortingRules =
    "CREATE INDEX IF NOT EXISTS idx_sorting_rules_priority ON sorting_rules (enabled, priority DESC)";

constexpr const char* kCreateThemeActive = R"sql(
CREATE TABLE IF NOT EXISTS app_theme_active (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  theme_json TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL
))sql";

constexpr const char* kSeedThemeActive =
    "INSERT OR IGNORE INTO app_theme_active (id, theme_json, updated_at) "
    "VALUES (1, '', datetime('now'))";

constexpr const char* kCreateSavedThemes = R"sql(
CREATE TABLE IF NOT EXISTS app_saved_themes (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  theme_json TEXT NOT NULL,
  deleted_at TEXT,
  sync_status TEXT NOT NULL DEFAULT 'synced',
  last_synced_at TEXT,
  last_modified_device_id TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))sql";

constexpr const char* kIndexSavedThemes =
    "CREATE INDEX IF NOT EXISTS idx_app_saved_themes_updated ON app_saved_themes (updated_at DESC)";

constexpr const char* kCreateSyncState = R"sql(
CREATE TABLE IF NOT EXISTS app_sync_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  sync_enabled INTEGER NOT NULL DEFAULT 0,
  user_id TEXT NOT NULL DEFAULT '',
  device_id TEXT NOT NULL DEFAULT '',
  last_server_cursor TEXT NOT NULL DEFAULT '',
  last_sync_at TEXT NOT NULL DEFAULT '',
  language TEXT NOT NULL DEFAULT 'en',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))sql";

constexpr const char* kSeedSyncState =
    "INSERT OR IGNORE INTO app_sync_state (id, sync_enabled, user_id, device_id, "
    "last_server_cursor, last_sync_at, language, created_at, updated_at) "
    "VALUES (1, 0, '', '', '', '', 'en', datetime('now'), datetime('now'))";

constexpr const char* kCreateMailMessages = R"sql(
CREATE TABLE IF NOT EXISTS mail_messages (
  account_id TEXT NOT NULL,
  mailbox TEXT NOT NULL,
  uid INTEGER NOT NULL,
  subject TEXT NOT NULL DEFAULT '',
  from_addr TEXT NOT NULL DEFAULT '',
  date TEXT NOT NULL DEFAULT '',
  to_addr TEXT NOT NULL DEFAULT '',
  cc_addr TEXT NOT NULL DEFAULT '',
  seen INTEGER NOT NULL DEFAULT 0,
  flagged INTEGER NOT NULL DEFAULT 0,
  body_text TEXT NOT NULL DEFAULT '',
  body_html TEXT NOT NULL DEFAULT '',
  has_html INTEGER NOT NULL DEFAULT 0,
  raw_source TEXT NOT NULL DEFAULT '',
  size_bytes INTEGER NOT NULL DEFAULT 0,
  fetched_at TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL DEFAULT '',
  folder TEXT NOT NULL DEFAULT 'INBOX',
  matched_rule_id TEXT,
  security_score INTEGER NOT NULL DEFAULT 0,
  security_level TEXT NOT NULL DEFAULT 'safe',
  security_reasons TEXT NOT NULL DEFAULT '',
  auto_delete_days INTEGER NOT NULL DEFAULT 0,
  delete_after_at TEXT NOT NULL DEFAULT '',
  delete_status TEXT NOT NULL DEFAULT 'none',
  delete_attempts INTEGER NOT NULL DEFAULT 0,
  last_delete_error TEXT NOT NULL DEFAULT '',
  last_classified_at TEXT NOT NULL DEFAULT '',
  needs_reclassify INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (account_id, mailbox, uid)
))sql";

constexpr const char* kIndexMailList =
    "CREATE INDEX IF NOT EXISTS idx_mail_messages_list ON mail_messages (account_id, mailbox, uid)";

constexpr const char* kIndexMailCached =
    "CREATE INDEX IF NOT EXISTS idx_mail_messages_cached "
    "ON mail_messages (account_id, mailbox, uid, fetched_at)";

// The rows marked for re-classification, in UID order: the stale run reads
// the newest of them without walking past the rows already done, so a run
// costs the same however much of the mailbox is no longer marked. A store
// made before it gains it on its next open.
constexpr const char* kIndexMailReclassify =
    "CREATE INDEX IF NOT EXISTS idx_mail_messages_reclassify "
    "ON mail_messages (account_id, mailbox, uid) WHERE needs_reclassify = 1";

// The UIDVALIDITY a select last showed for each mailbox: the cached rows
// of a mailbox are valid only under that value.
constexpr const char* kCreateMailboxIdentity = R"sql(
CREATE TABLE IF NOT EXISTS mailbox_identity (
  account_id TEXT NOT NULL,
  mailbox TEXT NOT NULL,
  uid_validity INTEGER NOT NULL,
  PRIMARY KEY (account_id, mailbox)
))sql";

// The highest mod-sequence (RFC 7162) up to which a mailbox's cached rows
// were last brought in line with its server, under the UIDVALIDITY it was
// read with: the next header fetch asks only for what changed since. A
// table of its own, so a store made before it keeps every row and gains it
// on its next open.
constexpr const char* kCreateMailboxModSequence = R"sql(
CREATE TABLE IF NOT EXISTS mailbox_mod_sequence (
  account_id TEXT NOT NULL,
  mailbox TEXT NOT NULL,
  uid_validity INTEGER NOT NULL,
  highest_modseq INTEGER NOT NULL,
  PRIMARY KEY (account_id, mailbox)
))sql";

// Sends whose Sent copy has not followed yet (db/sent_copy_pending.hpp): a
// row outlives its send only when the process ended between the delivery
// and the copy.
constexpr const char* kCreateSentCopyPending = R"sql(
CREATE TABLE IF NOT EXISTS sent_copy_pending (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  subject TEXT NOT NULL,
  recipients TEXT NOT NULL,
  sent_at TEXT NOT NULL
))sql";

// What the header fetch keeps of each mailbox between fetches, under the
// UIDVALIDITY it was read with: the frontier (the highest UID the fetch
// itself listed; rows written by moves, copies or another instance never
// raise it, so nothing below it is hidden) and where the comparison of the
// older cached rows in steps stands (the start time of the run that began
// it and the UID below which rows are still to be compared, 0 once all
// were), and the start of the run whose fetch first asked the server for
// what changed since a kept mod-sequence (0 until one did). A table of its own, so a store
// made before it keeps every row.
constexpr const char* kCreateMailboxSyncState = R"sql(
CREATE TABLE IF NOT EXISTS mailbox_sync_state (
  account_id TEXT NOT NULL,
  mailbox TEXT NOT NULL,
  uid_validity INTEGER NOT NULL,
  frontier INTEGER NOT NULL DEFAULT 0,
  sweep_run INTEGER NOT NULL DEFAULT 0,
  sweep_below INTEGER NOT NULL DEFAULT 0,
  changes_run INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (account_id, mailbox)
))sql";

// The intent journal of the two-step mail actions (a move by COPY and
// \Deleted where the server has no MOVE, a delete by \Deleted and
// EXPUNGE): a row is written before the first step and removed with the
// cache write after the last, so an action cut between its steps (the
// program killed, the connection lost) is finished later. `uids` is a UID
// set text of the source mailbox under `uid_validity` (0: the server showed
// none); `step` is 'started' until the copy of a move was accepted, then
// 'copied' with `uids` cut to the messages copied.
constexpr const char* kCreateMailActionIntents = R"sql(
CREATE TABLE IF NOT EXISTS mail_action_intents (
  id INTEGER PRIMARY KEY,
  account_id TEXT NOT NULL,
  mailbox TEXT NOT NULL,
  uid_validity INTEGER NOT NULL,
  kind TEXT NOT NULL,
  target_mailbox TEXT NOT NULL DEFAULT '',
  uids TEXT NOT NULL,
  step TEXT NOT NULL,
  created_at TEXT NOT NULL
))sql";

// What the fix-ups and seeds would change, read alone: an account either
// fix-up would rewrite (the first only where created_at differs from the
// blank updated_at it would replace; the second always, as the count it
// stores includes the account itself), or a missing single row. 1 when
// none would change anything.
constexpr const char* kFixUpsAndSeedsCurrent =
    "SELECT NOT EXISTS (SELECT 1 FROM accounts WHERE COALESCE(updated_at, '') = '' "
    "AND updated_at IS NOT created_at) "
    "AND NOT EXISTS (SELECT 1 FROM accounts WHERE sort_order = 0) "
    "AND EXISTS (SELECT 1 FROM ai_settings WHERE id = 1) "
    "AND EXISTS (SELECT 1 FROM app_theme_active WHERE id = 1) "
    "AND EXISTS (SELECT 1 FROM app_sync_state WHERE id = 1)";

// The text SQLite keeps in sqlite_master for one CREATE ... IF NOT EXISTS
// statement: "CREATE TABLE " or "CREATE [UNIQUE] INDEX " and the statement
// from the object's name on.
std::string stored_create_text(std::string_view sql) {
  while (!sql.empty() && (sql.front() == '\n' || sql.front() == ' ')) sql.remove_prefix(1);
  constexpr std::string_view kIfNotExists = "IF NOT EXISTS ";
  const auto at = sql.find(kIfNotExists);
  if (at == std::string_view::npos) return std::string(sql);
  std::string text(sql.substr(0, at));
  text += sql.substr(at + kIfNotExists.size());
  return text;
}

// The sqlite_master texts of every table and index the steps create, in
// sorted order.
const std::vector<std::string>& expected_schema_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (const SchemaStep& step : schema_steps()) {
      if (step.kind != StepKind::kStatement) continue;
      std::string text = stored_create_text(step.sql);
      if (text.rfind("CREATE ", 0) == 0) all.push_back(std::move(text));
    }
    std::sort(all.begin(), all.end());
    return all;
  }();
  return texts;
}

// The stored schema texts, sorted; the engine's text when they cannot be
// read (as for a file that is not a database).
Result<std::vector<std::string>> stored_schema_texts(Database& db) {
  auto st = db.prepare("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL");
  if (!st) return std::move(st).take_error();
  std::vector<std::string> texts;
  while (true) {
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    texts.push_back(st->text_or_empty(0));
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

}  // namespace

const std::vector<SchemaStep>& schema_steps() {
  static const std::vector<SchemaStep> steps = {
      {kCreateAccounts, "DB init failed: "},
      {kAccountFixUpdatedAt, nullptr},
      {kAccountFixSortOrder, nullptr},
      {kCreateContacts, "Contacts table init failed: "},
      {kCreateVirtualFolders, nullptr},
      {kIndexVirtualFolders, nullptr},
      {kCreateVendors, "Vendors table init failed: "},
      {kCreateAiSettings, "AI settings table init failed: "},
      {kSeedAiSettings, nullptr},
      {kCreateSortingRules, "sorting_rules table init failed: "},
      {kIndexSortingRules, nullptr},
      {nullptr, "", StepKind::kSystemRules},
      {nullptr, "", StepKind::kSystemFolders},
      {kCreateThemeActive, "app_theme_active init failed: "},
      {kSeedThemeActive, nullptr},
      {kCreateSavedThemes, "app_saved_themes init failed: "},
      {kIndexSavedThemes, nullptr},
      {kCreateSyncState, "app_sync_state init failed: "},
      {kSeedSyncState, nullptr},
      {kCreateMailMessages, "mail_messages init failed: "},
      {kIndexMailList, nullptr},
      {kIndexMailCached, nullptr},
      {kIndexMailReclassify, nullptr},
      {kCreateMailboxIdentity, "mailbox_identity init failed: "},
      {kCreateMailboxModSequence, "mailbox_mod_sequence init failed: "},
      {kCreateSentCopyPending, "sent_copy_pending init failed: "},
      {kCreateMailboxSyncState, "mailbox_sync_state init failed: "},
      {kCreateMailActionIntents, "mail_action_intents init failed: "},
  };
  return steps;
}

Result<bool> store_is_current(Database& db) {
  // The schema first: the rows can be judged only on the exact tables, and
  // an added trigger or view could make a step fail even on rows that match.
  auto stored = stored_schema_texts(db);
  if (!stored) return std::move(stored).take_error();
  if (*stored != expected_schema_texts()) return false;

  auto st = db.prepare(kFixUpsAndSeedsCurrent);
  if (!st) return false;
  auto row = st->step();
  if (!row || !*row || st->integer_or_zero(0) != 1) return false;
  return system_rows_are_current(db);
}

}  // namespace vantaro::db
