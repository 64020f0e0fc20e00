/*
 * Ties each command name to its mode, reply convention, declared arguments and the function that
 * runs it. `command_table` builds the list once, and `find_command` looks a name up in it. A row's
 * arguments are listed in decoding order, so that order decides which of several bad arguments is
 * reported. Each key must equal the string the command body passes to `CommandArgs`; the compiler
 * cannot check this, and a mismatch throws only when the body asks for the value.
 */
#include "app/command_table.hpp"

#include <string>

#include "app/background.hpp"
#include "app/commands/commands.hpp"

namespace vantaro {

namespace {

using T = ArgType;
// The mode and convention names are kept this short so that the rows below read as columns.
constexpr Mode S = Mode::Sync;
constexpr Mode As = Mode::Async;
// Short names for the table's convention column.
constexpr Convention Rec = Convention::OkRecord;
constexpr Convention Rej = Convention::ValueOrReject;
// Used by just two rows, `imapIdleStart` and `imapIdleStop`.
constexpr Convention Nul = Convention::AlwaysNull;

// Takes and returns the row by value, so it can wrap a `ROW` in place inside the table. The lane
// is passed as a function and not as a pool, so building the table starts no threads; the pool is
// made when the lane function is first called. Rows that are not wrapped keep the default `lane`
// of `CommandSpec`.
CommandSpec on_lane(CommandSpec spec, WorkerPool& (*lane)()) {
  spec.lane = lane;
  return spec;
}

// The name is used twice, as text and as the function in `commands`, so the two cannot drift
// apart, and renaming the function also renames the command. `ROW(accountList, S, Rec)` becomes a
// spec named "accountList" with an empty argument list and `&commands::accountList`. The commas
// inside the braced pairs split them into several macro arguments, and `__VA_ARGS__` puts them
// back together unchanged.
#define ROW(name, mode, conv, ...) CommandSpec{#name, mode, conv, {__VA_ARGS__}, &commands::name}

// A new command needs a function of the same name in `commands`, or its row does not compile. The
// argument type decides what may be left out: `accountAdd` requires `password`, while
// `accountUpdate` declares it as `OptText`, so an update without one passes decoding and the body
// sees no value. Row order has no effect on lookup as long as the names differ.
std::vector<CommandSpec> build_table() {
  return {
      // Accounts, themes and language.
      ROW(accountAdd, S, Rec, {"label", T::Text}, {"host", T::Text}, {"port", T::U16},
          {"username", T::Text}, {"password", T::Text}, {"useTls", T::Bool},
          {"smtpHost", T::Text}, {"smtpPort", T::U16}, {"smtpUsername", T::Text},
          {"smtpPassword", T::Text}, {"smtpUseTls", T::Bool}, {"displayName", T::Text},
          {"signature", T::Text}),
      ROW(accountUpdate, S, Rec, {"id", T::Text}, {"label", T::Text}, {"host", T::Text},
          {"port", T::U16}, {"username", T::Text}, {"password", T::OptText},
          {"useTls", T::Bool}, {"smtpHost", T::Text}, {"smtpPort", T::U16},
          {"smtpUsername", T::Text}, {"smtpPassword", T::OptText}, {"smtpUseTls", T::Bool},
          {"displayName", T::Text}, {"signature", T::Text}),
      ROW(accountDelete, S, Rec, {"id", T::Text}),
      ROW(accountList, S, Rec),
      ROW(accountReorder, S, Rec, {"ids", T::TextList}),
      ROW(themeGetState, S, Rej),
      ROW(themeSetActive, S, Rej, {"themeJson", T::Text}),
      ROW(themeSavedUpsert, S, Rej, {"id", T::Text}, {"name", T::Text}, {"themeJson", T::Text}),
      ROW(themeSavedDelete, S, Rej, {"id", T::Text}),
      ROW(languageGet, S, Rej),
      ROW(languageSet, S, Rej, {"lang", T::Text}),

      // Mail servers and the message cache.
      ROW(imapTestConnect, S, Rec, {"accountId", T::Text}),
      ROW(imapTestConnectDirect, S, Rec, {"host", T::Text}, {"port", T::U16},
          {"username", T::Text}, {"password", T::Text}, {"useTls", T::Bool}),
      ROW(smtpTestConnect, S, Rec, {"accountId", T::Text}),
      ROW(smtpTestConnectDirect, S, Rec, {"smtpHost", T::Text}, {"smtpPort", T::U16},
          {"smtpUsername", T::Text}, {"smtpPassword", T::Text}, {"smtpUseTls", T::Bool}),
      ROW(imapListMailboxes, S, Rec, {"accountId", T::Text}),
      ROW(imapClearCache, S, Rec, {"accountId", T::Text}, {"mailbox", T::Text}),
      ROW(imapLoadCachedHeaders, S, Rec, {"accountId", T::Text}, {"mailbox", T::Text},
          {"limit", T::U32}),
      ROW(imapFetchHeaders, As, Rec, {"accountId", T::Text}, {"mailbox", T::Text},
          {"limit", T::U32}),
      ROW(imapFetchMessage, S, Rec, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uid", T::U32}, {"withSource", T::OptBool}, {"markSeen", T::OptBool}),
      ROW(imapReadRawSource, S, Rec, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uid", T::U32}),
      ROW(imapDownloadAttachment, S, Rej, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uid", T::U32}, {"partIndex", T::Text}),
      ROW(imapPrefetchRawSources, As, Rec, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uids", T::U32List}),
      ROW(imapMoveMessages, S, Rec, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uids", T::U32List}, {"targetMailbox", T::Text}),
      ROW(imapSetFlags, S, Rec, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uids", T::U32List}, {"action", T::Text}),
      ROW(imapDeleteMessage, As, Rec, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uid", T::U32}),
      ROW(imapMarkAllRead, S, Rec, {"accountId", T::Text}, {"mailbox", T::Text}),
      ROW(imapIdleStart, S, Nul, {"app", T::App}, {"accountId", T::Text}, {"mailbox", T::Text}),
      ROW(imapIdleStop, S, Nul, {"accountId", T::Text}),
      ROW(smtpSizeLimit, As, Rec, {"accountId", T::Text}),
      ROW(smtpSendEmail, S, Rec, {"accountId", T::Text}, {"to", T::Text}, {"cc", T::OptText},
          {"bcc", T::OptText}, {"replyTo", T::OptText}, {"inReplyTo", T::OptText},
          {"references", T::OptText}, {"subject", T::Text}, {"bodyText", T::Text},
          {"bodyHtml", T::Text}, {"attachments", T::AttachmentList}),
      ROW(reclassifyInboxCachedMessages, As, Rec, {"accountId", T::Text}, {"mailbox", T::Text}),
      ROW(reclassifyStaleCachedMessages, As, Rec, {"accountId", T::Text}, {"mailbox", T::Text}),
      ROW(reclassifyAllCachedMessages, As, Rec, {"accountId", T::Text}, {"mailbox", T::Text}),
      ROW(spamAndUnsubscribe, As, Rec, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uid", T::U32}),
      on_lane(ROW(emailFetchRemoteImage, As, Rec, {"url", T::Text}, {"expectedWidth", T::OptU32},
                  {"expectedHeight", T::OptU32}, {"styleHint", T::OptText}),
              &image_lane),

      // Sorting rules, virtual folders, vendors, contacts, AI and diagnostics.
      ROW(sortingRulesList, S, Rec),
      ROW(sortingRulesUpsert, S, Rec, {"rule", T::SortingRule}),
      ROW(sortingRulesDelete, S, Rec, {"id", T::Text}),
      ROW(sortingRulesToggle, S, Rec, {"id", T::Text}, {"enabled", T::Bool}),
      ROW(sortingRulesFixKeywords, S, Rec, {"id", T::Text}, {"keywords", T::TextList}),
      ROW(virtualFolderList, S, Rej, {"accountId", T::OptText}),
      ROW(virtualFolderCreate, S, Rec, {"name", T::Text}, {"scope", T::Text},
          {"accountId", T::OptText}, {"color", T::OptText}, {"icon", T::OptText},
          {"autoDeleteDays", T::OptI64}),
      ROW(virtualFolderRename, S, Rec, {"id", T::Text}, {"name", T::Text},
          {"autoDeleteDays", T::OptI64}),
      ROW(virtualFolderDelete, S, Rec, {"id", T::Text}),
      ROW(vendorsList, S, Rec),
      ROW(vendorsUpsert, S, Rec, {"vendor", T::Vendor}),
      ROW(vendorsDelete, S, Rec, {"id", T::Text}),
      ROW(contactsList, S, Rec),
      ROW(contactsUpsert, S, Rec, {"contact", T::Contact}),
      ROW(contactsDelete, S, Rec, {"id", T::Text}),
      ROW(aiGetSettings, S, Rec),
      ROW(aiSetSettings, S, Rec, {"provider", T::Text}, {"ollamaModel", T::Text},
          {"ollamaUrl", T::Text}, {"openaiKey", T::Text}, {"enabled", T::Bool}),
      ROW(aiTestConnection, As, Rec, {"ollamaUrl", T::Text}, {"model", T::Text}),
      ROW(aiImproveText, As, Rec, {"text", T::Text}, {"instruction", T::Text}),
      ROW(aiSearchEmails, As, Rec, {"query", T::Text}, {"emails", T::SearchItemList}),
      ROW(debugClassifyEmail, S, Rec, {"accountId", T::Text}, {"mailbox", T::Text},
          {"uid", T::U32}),

      // Device sync and the shell.
      ROW(syncGetState, S, Rej),
      ROW(syncBootstrapLocalData, S, Rec),
      ROW(syncCollectPendingChanges, S, Rej),
      ROW(syncMarkRowsSynced, S, Rec, {"input", T::SyncMarkInput}),
      ROW(syncMarkAllPending, S, Rec),
      ROW(syncMarkComplete, S, Rec),
      ROW(syncRoundtrip, As, Rej),
      ROW(open_external_url, S, Rec, {"app", T::App}, {"url", T::Text}),
  };
}

#undef ROW

}  // namespace

// The static is initialised once, even when several threads make the first call together. It is
// const and lives until the process ends, so pointers into it from `find_command` stay valid while
// commands run.
const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> table = build_table();
  return table;
}

// Returns a pointer into the `table` passed in, so that table must outlive the result and must not
// be changed meanwhile. An unknown name gives null, which the caller has to test. Taking the table
// as a parameter lets a caller search a list other than `command_table()`.
const CommandSpec* find_command(const std::vector<CommandSpec>& table, std::string_view name) {
  for (const auto& spec : table) {
    // Compares the characters, not the pointers, and is case-sensitive: "accountlist" does not
    // find `accountList`. If a name appeared twice, the earlier row would win.
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

}  // namespace vantaro
