// IDLE watchers: one detached thread per watched account keeps a session
// on a mailbox in the IDLE state and tells its listener when the server
// reports a change (a tick) or a step fails (an error, with its text). A
// watcher reconnects by itself after every failure, with a pause that grows
// after failed connection attempts, and runs until its stop flag is set; its
// first session after a failure gives one tick, as changes made meanwhile
// went unreported.
// The registry of the stop flags, keyed by account id, is the only
// process-wide state. The listener is the caller's: the application sends
// each notice on to the page.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantaro::mail {

// What a watcher tells its listener: the server reported a change, or a
// step failed with `error` (empty with a tick).
struct IdleNotice {
  enum class Kind { Tick, Error };
  Kind kind;
  std::string_view account_id;
  std::string_view mailbox;
  std::string_view error;
};

// Called on the watcher's thread for every notice; the views last for the
// call only.
using IdleListener = std::function<void(const IdleNotice&)>;

// The pauses of one watcher between its attempts.
class IdleBackoff {
 public:
  // The pause after a failed connection attempt with this failure:
  // the back-off, which then doubles up to 30 s (2, 4, 8, 16, 30, 30, ...).
  // A login the server refused (see `login_refused`) pauses at least
  // 5 minutes, so a wrong password is not tried again every 30 s.
  std::chrono::seconds after_connect_failure(const Error& failure);
  // The pause after a failed SELECT: 2 s; the back-off becomes 4 s.
  std::chrono::seconds after_select_failure();
  // After a session whose SELECT worked the back-off is 2 s again.
  void after_session();

 private:
  std::chrono::seconds next_{2};
};

// True for a connection failure that is the server's refusal of LOGIN
// (kind refused: the only refusal an opening passes on), not a broken
// connection; a NO with the UNAVAILABLE code is a temporary fault and
// does not count.
bool login_refused(const Error& failure);

// The body of a watcher thread: runs until `stop` is seen, at the head of
// each attempt and before each IDLE.
void idle_watch_loop(const IdleListener& listener, const std::string& account_id,
                     const std::string& mailbox, const std::shared_ptr<std::atomic<bool>>& stop);

// Sets the stop flag of the account's watcher and removes it from the
// registry; nothing happens when there is none. The watcher ends once its
// current step is over.
void stop_idle_watcher(const std::string& account_id);

// Ends the pause the account's watcher takes after a failure (the 5
// minutes after a refused login included), so it connects again at once:
// after the account's login settings changed.
void wake_idle_watcher(const std::string& account_id);

// Stops the account's watcher as `stop_idle_watcher` does, then starts a
// new one on a detached thread of its own and registers its flag. When no
// thread can be started, nothing is registered. The thread keeps its own
// copy of `listener`; whatever the listener refers to must outlive the
// thread (the process ends without unwinding).
void start_idle_watcher(IdleListener listener, const std::string& account_id, const std::string& mailbox);

}  // namespace vantaro::mail
