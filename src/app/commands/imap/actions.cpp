// Flags, moves and deletions: the mail engine (mail/message_actions.hpp)
// changes the server first and mirrors in the message cache what it
// accepted; these bodies name the action and shape the per-UID rows.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/commands.hpp"
#include "mail/message_actions.hpp"

namespace vantaro::commands {

namespace {

// One action of imapSetFlags: its name, the change the engine makes and
// what its result row says.
struct FlagAction {
  const char* name;
  mail::FlagChange change;
  const char* row_action;
};

const FlagAction kFlagActions[] = {
    {"mark_read", {"+FLAGS (\\Seen)", true, std::nullopt}, "seen"},
    {"mark_unread", {"-FLAGS (\\Seen)", false, std::nullopt}, "unseen"},
    {"flag", {"+FLAGS (\\Flagged)", std::nullopt, true}, "flagged"},
    {"unflag", {"-FLAGS (\\Flagged)", std::nullopt, false}, "unflagged"},
};

// Exact match, letter case included.
const FlagAction* find_flag_action(const std::string& name) {
  for (const FlagAction& a : kFlagActions) {
    if (name == a.name) return &a;
  }
  return nullptr;
}

Json flag_row(std::uint32_t uid, std::string action, std::string detail) {
  Json row = Json::object();
  row["uid"] = uid;
  row["action"] = std::move(action);
  row["detail"] = std::move(detail);
  return row;
}

Json flags_result(bool ok, std::string message, const std::string& mailbox,
                  Json rows = Json::array()) {
  Json j = command_result(ok, std::move(message));
  j["mailbox"] = mailbox;
  j["rows"] = std::move(rows);
  return j;
}

// The answer's text when the server took the action and the local copy
// could not follow: ok is false then.
std::string with_cache_failure(std::string text, const mail::CacheFailure& failure) {
  if (!failure) return text;
  return text + ", but the local copy could not be updated: " + *failure;
}

// One row per outcome: an error row for a failure, else the row `done`
// makes; ok true with `done_text` when no row is an error row and the
// cache followed.
template <class Done>
Json rows_result(mail::ActionRows outcomes, const std::string& mailbox, Done done, const char* done_text,
                 const char* with_errors) {
  bool any_error = false;
  Json rows = Json::array();
  for (mail::UidOutcome& outcome : outcomes.rows) {
    if (outcome.error) {
      any_error = true;
      rows.push_back(flag_row(outcome.uid, "error", std::move(*outcome.error)));
    } else {
      rows.push_back(done(outcome.uid));
    }
  }
  return flags_result(!any_error && !outcomes.cache_failure,
                      with_cache_failure(any_error ? with_errors : done_text, outcomes.cache_failure), mailbox,
                      std::move(rows));
}

// A one-message (or whole-mailbox) action's answer.
CommandOutput single_result(const Result<mail::CacheFailure>& done, const char* done_text) {
  if (!done) return CommandOutput::of(command_result(false, done.error()));
  return CommandOutput::of(command_result(!*done, with_cache_failure(done_text, *done)));
}

}  // namespace

VANTARO_COMMAND(imapSetFlags) {
  (void)app;
  const std::string& mailbox = args.text("mailbox");
  const FlagAction* action = find_flag_action(args.text("action"));
  std::optional<mail::FlagChange> change;
  if (action != nullptr) change = action->change;
  auto outcomes = mail::set_flags(args.text("accountId"), mailbox, change, args.u32_list("uids"));
  if (!outcomes) return CommandOutput::of(flags_result(false, outcomes.error(), mailbox));
  auto done = [&](std::uint32_t uid) { return flag_row(uid, action->row_action, action->change.change); };
  return CommandOutput::of(rows_result(std::move(*outcomes), mailbox, done, "Flags updated",
                                       "Flags update completed with errors"));
}

VANTARO_COMMAND(imapMarkAllRead) {
  (void)app;
  return single_result(mail::mark_all_read(args.text("accountId"), args.text("mailbox")), "Marked all as read");
}

VANTARO_COMMAND(imapMoveMessages) {
  (void)app;
  const std::string& mailbox = args.text("mailbox");
  const std::string& target = args.text("targetMailbox");
  auto outcomes = mail::move_messages(args.text("accountId"), mailbox, target, args.u32_list("uids"));
  if (!outcomes) return CommandOutput::of(flags_result(false, outcomes.error(), mailbox));
  auto done = [&](std::uint32_t uid) { return flag_row(uid, "move", "copied to " + target); };
  return CommandOutput::of(
      rows_result(std::move(*outcomes), mailbox, done, "Move completed", "Move completed with errors"));
}

VANTARO_COMMAND(imapDeleteMessage) {
  (void)app;
  return single_result(mail::delete_message(args.text("accountId"), args.text("mailbox"), args.u32("uid")),
                       "Message deleted successfully");
}

}  // namespace vantaro::commands
