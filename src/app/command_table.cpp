#include "app/command_table.hpp"

#include <string>

#include "app/background.hpp"
#include "app/commands/commands.hpp"

namespace vantaro {

namespace {

using T = ArgType;
constexpr Mode S = Mode::Sync;
constexpr Mode As = Mode::Async;
constexpr Convention A = Convention::A;
constexpr Convention B = Convention::B;
constexpr Convention C = Convention::C;

CommandSpec on_lane(CommandSpec spec, WorkerPool& (*lane)()) {
  spec.lane = lane;
  return spec;
}

#define ROW(name, mode, conv, ...) CommandSpec{#name, mode, conv, {__VA_ARGS__}, &commands::name}

std::vector<CommandSpec> build_table() {
  return {
      // Accounts, themes and language.
      ROW(accountAdd, S, A, {"label", T::Text}, {"host", T::Text}, {"port", T::U16},
          {"username", T::Text}, {"password", T::Text}, {"useTls", T::Bool},
          {"smtpHost", T::Text}, {"smtpPort", T::U16}, {"smtpUsername", T::Text},
          {"smtpPassword", T::Text}, {"smtpUseTls", T::Bool}, {"displayName", T::Text},
          {"signature", T::Text}),
      ROW(accountUpdate, S, A, {"id", T::Text}, {"label", T::Text}, {"host", T::Text},
          {"port", T::U16}, {"username", T::Text}, {"password", T::OptText},
          {"useTls", T::Bool}, {"smtpHost", T::Text}, {"smtpPort", T::U16},
          {"smtpUsername", T::Text}, {"smtpPassword", T::OptText}, {"smtpUseTls", T::Bool},
          {"displayName", T::Text}, {"signature", T::Text}),
      ROW(accountDelete, S, A, {"id", T::Text}),
      ROW(accountList, S, A),
      ROW(accountReorder, S, A, {"ids", T::TextList}),
      ROW(themeGetState, S, B),
      ROW(themeSetActive, S, B, {"themeJson", T::Text}),
      ROW(themeSavedUpsert, S, B, {"id", T::Text}, {"name", T::Text}, {"themeJson", T::Text}),
      ROW(themeSavedDelete, S, B, {"id", T::Text}),
      ROW(languageGet, S, B),
      ROW(languageSet, S, B, {"lang", T::Text}),

      // Mail servers and the message cache.
      ROW(imapTestConnect, S, A, {"accountId", T::Text}),
      ROW(imapTestConnectDirect, S, A, {"host", T::Text}, {"port", T::U16},
          {"username", T::Text}, {"password", T::Text}, {"useTls", T::Bool}),
      ROW(smtpTestConnect, S, A, {"accountId", T::Text}),
      ROW(smtpTestConnectDirect, S, A, {"smtpHost", T::Text}, {"smtpPort", T::U16},
          {"smtpUsername", T::Text}, {"smtpPassword", T::Text}, {"smtpUseTls", T::Bool}),
      ROW(imapListMailboxes, S, A, {"accountId", T::Text}),
      ROW(imapClearCache, S, A, {"accountId", T::Text}, {"mailbox", T::Text}),
      ROW(imapLoadCachedHeaders, S, A, {"accountId", T::Text}, {"mailbox", T::Text},
          {"limit", T::U32}),
      ROW(imapFetchHeaders, As, A, {"accountId", T::Text}, {"mailbox", T::Text},
          {"limit", T::U32}),
      ROW(imapFetchMessage, S, A, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uid", T::U32}),
      ROW(imapDownloadAttachment, S, B, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uid", T::U32}, {"partIndex", T::Text}),
      ROW(imapPrefetchRawSources, As, A, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uids", T::U32List}),
      ROW(imapMoveMessages, S, A, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uids", T::U32List}, {"targetMailbox", T::Text}),
      ROW(imapSetFlags, S, A, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uids", T::U32List}, {"action", T::Text}),
      ROW(imapDeleteMessage, As, A, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uid", T::U32}),
      ROW(imapMarkAllRead, S, A, {"accountId", T::Text}, {"mailbox", T::Text}),
      ROW(imapIdleStart, S, C, {"app", T::App}, {"accountId", T::Text}, {"mailbox", T::Text}),
      ROW(imapIdleStop, S, C, {"accountId", T::Text}),
      ROW(smtpSendEmail, S, A, {"accountId", T::Text}, {"to", T::Text}, {"cc", T::OptText},
          {"bcc", T::OptText}, {"replyTo", T::OptText}, {"inReplyTo", T::OptText},
          {"references", T::OptText}, {"subject", T::Text}, {"bodyText", T::Text},
          {"bodyHtml", T::Text}, {"attachments", T::AttachmentList}),
      ROW(reclassifyInboxCachedMessages, As, A, {"accountId", T::Text}, {"mailbox", T::Text}),
      ROW(reclassifyStaleCachedMessages, As, A, {"accountId", T::Text}, {"mailbox", T::Text}),
      ROW(reclassifyAllCachedMessages, As, A, {"accountId", T::Text}, {"mailbox", T::Text}),
      ROW(spamAndUnsubscribe, As, A, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uid", T::U32}),
      on_lane(ROW(emailFetchRemoteImage, As, A, {"url", T::Text}, {"expectedWidth", T::OptU32},
                  {"expectedHeight", T::OptU32}, {"styleHint", T::OptText}),
              &image_lane),

      // Sorting rules, virtual folders, vendors, contacts, AI and diagnostics.
      ROW(sortingRulesList, S, A),
      ROW(sortingRulesUpsert, S, A, {"rule", T::SortingRule}),
      ROW(sortingRulesDelete, S, A, {"id", T::Text}),
      ROW(sortingRulesToggle, S, A, {"id", T::Text}, {"enabled", T::Bool}),
      ROW(sortingRulesFixKeywords, S, A, {"id", T::Text}, {"keywords", T::TextList}),
      ROW(virtualFolderList, S, B, {"accountId", T::OptText}),
      ROW(virtualFolderCreate, S, A, {"name", T::Text}, {"scope", T::Text},
          {"accountId", T::OptText}, {"color", T::OptText}, {"icon", T::OptText},
          {"autoDeleteDays", T::OptI64}),
      ROW(virtualFolderRename, S, A, {"id", T::Text}, {"name", T::Text},
          {"autoDeleteDays", T::OptI64}),
      ROW(virtualFolderDelete, S, A, {"id", T::Text}),
      ROW(vendorsList, S, A),
      ROW(vendorsUpsert, S, A, {"vendor", T::Vendor}),
      ROW(vendorsDelete, S, A, {"id", T::Text}),
      ROW(contactsList, S, A),
      ROW(contactsUpsert, S, A, {"contact", T::Contact}),
      ROW(contactsDelete, S, A, {"id", T::Text}),
      ROW(aiGetSettings, S, A),
      ROW(aiSetSettings, S, A, {"provider", T::Text}, {"ollamaModel", T::Text},
          {"ollamaUrl", T::Text}, {"openaiKey", T::Text}, {"enabled", T::Bool}),
      ROW(aiTestConnection, As, A, {"ollamaUrl", T::Text}, {"model", T::Text}),
      ROW(aiImproveText, As, A, {"text", T::Text}, {"instruction", T::Text}),
      ROW(aiSearchEmails, As, A, {"query", T::Text}, {"emails", T::SearchItemList}),
      ROW(debugClassifyEmail, S, A, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uid", T::U32}),

      // Device sync and the shell.
      ROW(syncGetState, S, B),
      ROW(syncBootstrapLocalData, S, A),
      ROW(syncCollectPendingChanges, S, B),
      ROW(syncMarkRowsSynced, S, A, {"input", T::SyncMarkInput}),
      ROW(syncMarkAllPending, S, A),
      ROW(syncMarkComplete, S, A),
      ROW(syncRoundtrip, As, B),
      ROW(open_external_url, S, A, {"app", T::App}, {"url", T::Text}),
  };
}

#undef ROW

}  // namespace

const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> table = build_table();
  return table;
}

const CommandSpec* find_command(const std::vector<CommandSpec>& table, std::string_view name) {
  for (const auto& spec : table) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

Json not_built_result(const CommandSpec& spec) {
  const std::string name = spec.name;
  const std::string text = "Not built yet: " + name;
  if (name == "emailFetchRemoteImage") {
    Json j = Json::object();
    j["ok"] = false;
    j["blocked"] = false;
    j["reason"] = text;
    j["mimeType"] = nullptr;
    j["dataUrl"] = nullptr;
    j["finalUrl"] = nullptr;
    j["width"] = nullptr;
    j["height"] = nullptr;
    return j;
  }
  Json j = command_result(false, text);
  if (name == "imapListMailboxes") {
    j["mailboxes"] = Json::array();
  } else if (name == "imapLoadCachedHeaders" || name == "imapFetchHeaders") {
    j["mailbox"] = "";
    j["headers"] = Json::array();
  } else if (name == "imapFetchMessage") {
    j["mailbox"] = "";
    j["uid"] = 0;
    for (const char* key : {"subject", "from", "to", "cc", "date", "body", "body_html"}) j[key] = "";
    j["has_html"] = false;
    j["raw_source"] = "";
    j["security_score"] = 0;
    j["security_level"] = "";
    j["security_reasons"] = Json::array();
    j["attachments"] = Json::array();
  } else if (name == "imapPrefetchRawSources") {
    j["fetched_count"] = 0;
    j["classified_count"] = 0;
  } else if (name == "imapMoveMessages" || name == "imapSetFlags") {
    j["mailbox"] = "";
    j["rows"] = Json::array();
  } else if (name == "syncMarkRowsSynced") {
    for (const char* key : {"updated_accounts", "updated_contacts", "updated_vendors",
                            "updated_sorting_rules", "updated_saved_themes",
                            "updated_virtual_folders"}) {
      j[key] = 0;
    }
  }
  return j;
}

}  // namespace vantaro
