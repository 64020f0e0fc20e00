// The bodies of the 65 commands, named as the commands themselves. Each
// receives the arguments its table row declares, already decoded, and the
// application handle. The families live in one source file each.
#pragma once

#include "app/app_handle.hpp"
#include "app/args.hpp"
#include "app/command_output.hpp"

namespace vantaro::commands {

// Gives each command body the one signature that CommandBody in app/command_table.hpp expects, so
// its name can stand in a table row. With a semicolon it declares, with a block it defines:
// `VANTARO_COMMAND(accountAdd)` becomes `CommandOutput accountAdd(const CommandArgs& args,
// AppHandle& app)`. Bodies rely on the parameter names `args` and `app`, and cast an unused one to
// void. Change the signature only together with CommandBody.
#define VANTARO_COMMAND(name) CommandOutput name(const CommandArgs& args, AppHandle& app)

// accounts.cpp
VANTARO_COMMAND(accountAdd);
// Both passwords are optional here, unlike in accountAdd; an absent one is passed on as absent,
// not as empty text.
VANTARO_COMMAND(accountUpdate);
VANTARO_COMMAND(accountDelete);
VANTARO_COMMAND(accountList);
VANTARO_COMMAND(accountReorder);
// theme.cpp
VANTARO_COMMAND(themeGetState);
VANTARO_COMMAND(themeSetActive);
VANTARO_COMMAND(themeSavedUpsert);
VANTARO_COMMAND(themeSavedDelete);
// language.cpp
VANTARO_COMMAND(languageGet);
VANTARO_COMMAND(languageSet);
// imap/connect.cpp
VANTARO_COMMAND(imapTestConnect);
// Takes host, port and login from its arguments, so it can test settings that were never saved;
// imapTestConnect works from an account id.
VANTARO_COMMAND(imapTestConnectDirect);
VANTARO_COMMAND(imapListMailboxes);
// imap/smtp.cpp
VANTARO_COMMAND(smtpTestConnect);
VANTARO_COMMAND(smtpTestConnectDirect);
VANTARO_COMMAND(smtpSizeLimit);
VANTARO_COMMAND(smtpSendEmail);
// imap/headers.cpp
VANTARO_COMMAND(imapClearCache);
// Answers from the database alone, while imapFetchHeaders asks the mail engine for new mail first.
VANTARO_COMMAND(imapLoadCachedHeaders);
VANTARO_COMMAND(imapFetchHeaders);
// imap/message.cpp
VANTARO_COMMAND(imapFetchMessage);
VANTARO_COMMAND(imapReadRawSource);
VANTARO_COMMAND(imapDownloadAttachment);
// imap/prefetch.cpp
VANTARO_COMMAND(imapPrefetchRawSources);
// imap/actions.cpp
VANTARO_COMMAND(imapMoveMessages);
VANTARO_COMMAND(imapSetFlags);
VANTARO_COMMAND(imapDeleteMessage);
VANTARO_COMMAND(imapMarkAllRead);
// imap/idle.cpp
VANTARO_COMMAND(imapIdleStart);
// Needs only the account id, though imapIdleStart also takes a mailbox. Both answer with null.
VANTARO_COMMAND(imapIdleStop);
// mail_actions.cpp
VANTARO_COMMAND(reclassifyInboxCachedMessages);
VANTARO_COMMAND(reclassifyStaleCachedMessages);
VANTARO_COMMAND(reclassifyAllCachedMessages);
VANTARO_COMMAND(spamAndUnsubscribe);
// remote_images.cpp
VANTARO_COMMAND(emailFetchRemoteImage);
// sorting_rules.cpp
VANTARO_COMMAND(sortingRulesList);
VANTARO_COMMAND(sortingRulesUpsert);
VANTARO_COMMAND(sortingRulesDelete);
VANTARO_COMMAND(sortingRulesToggle);
VANTARO_COMMAND(sortingRulesFixKeywords);
// virtual_folders.cpp
VANTARO_COMMAND(virtualFolderList);
VANTARO_COMMAND(virtualFolderCreate);
VANTARO_COMMAND(virtualFolderRename);
VANTARO_COMMAND(virtualFolderDelete);
// vendors.cpp
VANTARO_COMMAND(vendorsList);
VANTARO_COMMAND(vendorsUpsert);
VANTARO_COMMAND(vendorsDelete);
// contacts.cpp
VANTARO_COMMAND(contactsList);
// Creates or updates: a blank id makes a new contact.
VANTARO_COMMAND(contactsUpsert);
VANTARO_COMMAND(contactsDelete);
// ai.cpp
VANTARO_COMMAND(aiGetSettings);
VANTARO_COMMAND(aiSetSettings);
// Ignores the stored AI settings and tests the URL and model it is given.
VANTARO_COMMAND(aiTestConnection);
VANTARO_COMMAND(aiImproveText);
VANTARO_COMMAND(aiSearchEmails);
// debug.cpp
VANTARO_COMMAND(debugClassifyEmail);
// sync.cpp
VANTARO_COMMAND(syncGetState);
VANTARO_COMMAND(syncBootstrapLocalData);
VANTARO_COMMAND(syncCollectPendingChanges);
VANTARO_COMMAND(syncMarkRowsSynced);
VANTARO_COMMAND(syncMarkAllPending);
VANTARO_COMMAND(syncMarkComplete);
VANTARO_COMMAND(syncRoundtrip);
// shell.cpp
VANTARO_COMMAND(open_external_url);

}  // namespace vantaro::commands
