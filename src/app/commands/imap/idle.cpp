#include <string>

#include "app/commands/commands.hpp"
#include "mail/idle_watch.hpp"

namespace vantaro::commands {

namespace {

// Sends each notice of a watcher to the page as an `imap_idle` event:
// {accountId, mailbox, message?, type}, the members in ascending order of
// their names, `message` only with an error, `type` "tick" or "error".
mail::IdleListener page_listener(AppHandle& app) {
  return [&app](const mail::IdleNotice& notice) {
    const bool error = notice.kind == mail::IdleNotice::Kind::Error;
    Json payload = Json::object();
    payload["accountId"] = std::string(notice.account_id);
    payload["mailbox"] = std::string(notice.mailbox);
    if (error) payload["message"] = std::string(notice.error);
    payload["type"] = error ? "error" : "tick";
    (void)app.emit("imap_idle", payload);
  };
}

}  // namespace

VANTARO_COMMAND(imapIdleStart) {
  mail::start_idle_watcher(page_listener(app), args.text("accountId"), args.text("mailbox"));
  return CommandOutput::of(nullptr);
}

VANTARO_COMMAND(imapIdleStop) {
  (void)app;
  mail::stop_idle_watcher(args.text("accountId"));
  return CommandOutput::of(nullptr);
}

}  // namespace vantaro::commands
