#include "mail/idle_watch.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/exception_text.hpp"
#include "helpers/text.hpp"
#include "imap_client/connect.hpp"
#include "mail/account_connection.hpp"

namespace vantaro::mail {

namespace {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

constexpr std::chrono::seconds kIdleWait{29};
constexpr std::chrono::seconds kSelectPause{2};
constexpr std::chrono::seconds kFirstBackoff{2};
constexpr std::chrono::seconds kBackoffAfterSelect{4};
constexpr std::chrono::seconds kMaxBackoff{30};
constexpr std::chrono::seconds kRefusedLoginPause{300};

// The pauses of the watchers after a failure, which end early when their
// account's settings changed (a corrected password is tried at once) or
// their watcher is stopped.
class Pauses {
 public:
  static Pauses& instance() {
    // Never destroyed, as the registry below.
    static Pauses* pauses = new Pauses;
    return *pauses;
  }

  void sleep(const std::string& account_id, std::chrono::seconds pause, const StopFlag& stop) {
    std::unique_lock lock(mutex_);
    const std::uint64_t start = woken_[account_id];
    cv_.wait_for(lock, pause, [&] { return stop->load() || woken_[account_id] != start; });
  }

  void wake(const std::string& account_id) {
    {
      std::lock_guard lock(mutex_);
      ++woken_[account_id];
    }
    cv_.notify_all();
  }

  // A stop flag was set: its watcher's pause ends.
  void notify() {
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::string, std::uint64_t> woken_;
};

class IdleRegistry {
 public:
  static IdleRegistry& instance() {
    // Never destroyed: watcher threads may still run when the process ends.
    static IdleRegistry* registry = new IdleRegistry;
    return *registry;
  }

  void stop(const std::string& account_id) {
    std::lock_guard lock(mutex_);
    auto found = flags_.find(account_id);
    if (found == flags_.end()) return;
    found->second->store(true);
    flags_.erase(found);
    Pauses::instance().notify();
  }

  void insert(const std::string& account_id, StopFlag flag) {
    std::lock_guard lock(mutex_);
    flags_[account_id] = std::move(flag);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, StopFlag> flags_;
};

class Watcher {
 public:
  Watcher(const IdleListener& listener, const std::string& account_id, const std::string& mailbox,
          const StopFlag& stop)
      : listener_(listener), account_id_(account_id), mailbox_(mailbox), stop_(stop) {}

  // What a round raises (a failed allocation) is reported as the watch's
  // error like a failed connection, and the watch goes on after the same
  // pause; the session of that round is closed as it is dropped.
  void run() {
    while (!stopped()) {
      try {
        round();
      } catch (...) {
        report_error("IDLE failed: " + exception_text());
        pause(backoff_.after_connect_failure(Err("")));
      }
    }
  }

 private:
  void round() {
    auto session = connect_account(account_id_);
    if (!session) {
      report_error(session.error());
      pause(backoff_.after_connect_failure(session.failure()));
      return;
    }
    auto selected = imap::select_mailbox(*session, mailbox_);
    if (!selected) {
      imap::end_session(std::move(*session));
      report_error(selected.error());
      pause(backoff_.after_select_failure());
      return;
    }
    // Back after a lost connection or a failed step: whatever changed
    // meanwhile went unreported, so one tick tells the page to reload.
    if (failed_since_session_) {
      failed_since_session_ = false;
      report(IdleNotice::Kind::Tick, {});
    }
    idle(*session);
    imap::end_session(std::move(*session));
    backoff_.after_session();
  }


  bool stopped() const { return stop_->load(); }

  // IDLE again and again until the flag is set or a step fails. Every
  // wait that ends with a line or in silence is closed with DONE; a line
  // during the wait, or a change reported with DONE's completion (servers
  // that look at the mailbox only when IDLE ends report it there), gives
  // one tick once DONE is over; silence reports nothing.
  void idle(imap::Session& session) {
    while (!stopped()) {
      auto started = session.idle_start();
      if (!started) {
        report_error("IDLE start failed: " + started.error());
        return;
      }
      auto waited = session.idle_wait(kIdleWait);
      if (!waited) {
        report_error("IDLE wait failed: " + waited.error());
        return;
      }
      auto done = session.idle_done();
      if (*waited == imap::IdleEvent::Activity || (done && *done)) report(IdleNotice::Kind::Tick, {});
      // DONE ends the wait step; a failed one fails the step.
      if (!done) {
        report_error("IDLE wait failed: " + done.error());
        return;
      }
    }
  }

  void report_error(const std::string& message) {
    failed_since_session_ = true;
    report(IdleNotice::Kind::Error, message);
  }

  void pause(std::chrono::seconds length) { Pauses::instance().sleep(account_id_, length, stop_); }

  void report(IdleNotice::Kind kind, std::string_view error) {
    if (listener_) listener_(IdleNotice{kind, account_id_, mailbox_, error});
  }

  const IdleListener& listener_;
  const std::string& account_id_;
  const std::string& mailbox_;
  const StopFlag& stop_;
  IdleBackoff backoff_;
  bool failed_since_session_ = false;
};

}  // namespace

std::chrono::seconds IdleBackoff::after_connect_failure(const Error& failure) {
  std::chrono::seconds pause = next_;
  next_ = std::min(next_ * 2, kMaxBackoff);
  if (login_refused(failure)) pause = std::max(pause, kRefusedLoginPause);
  return pause;
}

std::chrono::seconds IdleBackoff::after_select_failure() {
  next_ = kBackoffAfterSelect;
  return kSelectPause;
}

void IdleBackoff::after_session() { next_ = kFirstBackoff; }

bool login_refused(const Error& failure) {
  return failure.kind == ErrorKind::refused && failure.code != "UNAVAILABLE";
}

void idle_watch_loop(const IdleListener& listener, const std::string& account_id,
                     const std::string& mailbox, const std::shared_ptr<std::atomic<bool>>& stop) {
  Watcher(listener, account_id, mailbox, stop).run();
}

void stop_idle_watcher(const std::string& account_id) { IdleRegistry::instance().stop(account_id); }

void wake_idle_watcher(const std::string& account_id) { Pauses::instance().wake(account_id); }

void start_idle_watcher(IdleListener listener, const std::string& account_id, const std::string& mailbox) {
  IdleRegistry& registry = IdleRegistry::instance();
  registry.stop(account_id);
  auto flag = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread([listener = std::move(listener), account_id, mailbox, flag] {
      try {
        idle_watch_loop(listener, account_id, mailbox, flag);
      } catch (...) {
        // Nothing may leave the thread; a watcher that cannot go on ends.
      }
    }).detach();
  } catch (const std::system_error&) {
    return;  // no thread: nothing to register
  }
  registry.insert(account_id, std::move(flag));
}

}  // namespace vantaro::mail
