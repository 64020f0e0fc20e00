#include "mail/session_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "db/password_protection.hpp"
#include "imap_client/connect.hpp"

namespace vantaro::mail {

namespace {

using Clock = std::chrono::steady_clock;

bool same_settings(const db::ImapAccountSettings& a, const db::ImapAccountSettings& b) {
  return a.host == b.host && a.port == b.port && a.username == b.username && a.enc_password == b.enc_password &&
         a.use_tls == b.use_tls;
}

struct IdleSession {
  std::unique_ptr<imap::Session> session;
  db::ImapAccountSettings settings;
  Clock::time_point since;
};

struct AccountSessions {
  std::size_t live = 0;            // busy, idle or being opened
  std::size_t ending = 0;          // handed over for their logout, not yet closed
  std::vector<IdleSession> idle;   // the last given back at the end
  std::uint64_t generation = 0;    // raised when the account's sessions retire
};

// A session on its way out and the account it belongs to.
struct Ending {
  std::string account_id;
  std::unique_ptr<imap::Session> session;
};

// The pool of every account. It lives until the process ends (never
// destroyed, so no exit path waits for its threads).
class Pool {
 public:
  static Pool& instance() {
    static Pool* pool = new Pool();
    return *pool;
  }

  // An idle session with these settings, a free place for a new one, or
  // the wait's failure text.
  struct Taken {
    std::unique_ptr<imap::Session> session;  // null: open a new one
    std::uint64_t generation = 0;
  };

  // Waits until `deadline` at most. `after_refusal`: an opening of this
  // command failed while the account had other sessions: only one of those
  // serves it, or a new opening once the account has none left, open,
  // opening or logging out (a server that allows one connection refuses a
  // second while the first is there).
  Result<Taken> take(const std::string& account_id, const db::ImapAccountSettings& settings,
                     Clock::time_point deadline, bool after_refusal) {
    std::unique_lock lock(mutex_);
    while (true) {
      AccountSessions& account = accounts_[account_id];
      retire_unusable(account_id, account, &settings, Clock::now());
      if (!account.idle.empty()) {
        Taken taken{std::move(account.idle.back().session), account.generation};
        account.idle.pop_back();
        return taken;
      }
      if (account.live < kSessionsPerAccount && (!after_refusal || account.live + account.ending == 0)) {
        ++account.live;
        return Taken{nullptr, account.generation};
      }
      if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && Clock::now() >= deadline) {
        const auto bound = imap::default_timeouts().command_total;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
        return Err("IMAP connect failed: all " + std::to_string(kSessionsPerAccount) +
                   " sessions of the account stayed busy for " + std::to_string(seconds) + " s");
      }
    }
  }

  // A place taken for a new session that could not be opened, or given up
  // by a session found dead before its command. True when the account
  // still has other sessions, open, opening or logging out.
  bool forget(const std::string& account_id) {
    bool others = false;
    {
      std::lock_guard lock(mutex_);
      AccountSessions& account = accounts_[account_id];
      --account.live;
      others = account.live + account.ending > 0;
    }
    freed_.notify_all();
    return others;
  }

  void give_back(const SessionKey& key, std::uint64_t generation, std::unique_ptr<imap::Session> session) {
    {
      std::lock_guard lock(mutex_);
      AccountSessions& account = accounts_[key.account_id];
      // A lease ended by an exception never pools its session, whatever
      // the session knows of it.
      if (session->reusable() && generation == account.generation && std::uncaught_exceptions() == 0) {
        account.idle.push_back({std::move(session), key.settings, Clock::now()});
      } else {
        --account.live;
        end_later(key.account_id, account, std::move(session));
      }
      start_reaper();
    }
    freed_.notify_all();
    reaper_wake_.notify_one();
  }

  void retire(const std::string& account_id) {
    {
      std::lock_guard lock(mutex_);
      auto found = accounts_.find(account_id);
      if (found == accounts_.end()) return;
      AccountSessions& account = found->second;
      ++account.generation;
      for (IdleSession& idle : account.idle) end_later(account_id, account, std::move(idle.session));
      account.live -= account.idle.size();
      account.idle.clear();
      start_reaper();
    }
    freed_.notify_all();
    reaper_wake_.notify_one();
  }

  void set_idle_limit(std::chrono::milliseconds limit) {
    {
      std::lock_guard lock(mutex_);
      idle_limit_ = limit;
    }
    reaper_wake_.notify_one();
  }

 private:
  Pool() = default;

  void end_later(const std::string& account_id, AccountSessions& account, std::unique_ptr<imap::Session> session) {
    to_end_.push_back({account_id, std::move(session)});
    ++account.ending;
  }

  // Moves the account's idle sessions that may serve no command to the
  // logout list: those opened with other settings and those idle too long.
  // `settings` null: only the idle time counts.
  void retire_unusable(const std::string& account_id, AccountSessions& account,
                       const db::ImapAccountSettings* settings, Clock::time_point now) {
    auto unusable = [&](const IdleSession& idle) {
      return now - idle.since >= idle_limit_ || (settings != nullptr && !same_settings(idle.settings, *settings));
    };
    for (IdleSession& idle : account.idle) {
      if (unusable(idle)) end_later(account_id, account, std::move(idle.session));
    }
    const auto kept = std::remove_if(account.idle.begin(), account.idle.end(),
                                     [](const IdleSession& idle) { return idle.session == nullptr; });
    const auto retired = static_cast<std::size_t>(account.idle.end() - kept);
    if (retired == 0) return;
    account.live -= retired;
    account.idle.erase(kept, account.idle.end());
    start_reaper();
    reaper_wake_.notify_one();
    freed_.notify_all();  // other commands waiting may now open a session
  }

  void start_reaper() {
    if (reaper_started_) return;
    reaper_started_ = true;
    std::thread([this] { reap(); }).detach();
  }

  // Logs out what is due, then sleeps until the next idle session's limit
  // runs out or more is handed over. Whatever fails in a round (a failed
  // allocation) leaves the rest for the next one: the thread never ends.
  void reap() {
    std::unique_lock lock(mutex_);
    while (true) {
      try {
        reap_round(lock);
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        reaper_wake_.wait_for(lock, std::chrono::seconds(1));
      }
    }
  }

  void reap_round(std::unique_lock<std::mutex>& lock) {
    const Clock::time_point now = Clock::now();
    for (auto& [id, account] : accounts_) retire_unusable(id, account, nullptr, now);
    if (!to_end_.empty()) {
      std::vector<Ending> ending = std::move(to_end_);
      to_end_.clear();
      lock.unlock();
      freed_.notify_all();
      for (Ending& one : ending) log_out_apart(std::move(one));
      lock.lock();
      return;
    }
    std::optional<Clock::time_point> next;
    for (const auto& [id, account] : accounts_) {
      for (const IdleSession& idle : account.idle) {
        const Clock::time_point due = idle.since + idle_limit_;
        if (!next || due < *next) next = due;
      }
    }
    if (next) {
      reaper_wake_.wait_until(lock, *next);
    } else {
      reaper_wake_.wait(lock);
    }
  }

  // Each logout runs on a thread of its own, so a server that never
  // answers LOGOUT delays no other logout (and each is bounded in time).
  // Without a thread the session is closed without LOGOUT.
  void log_out_apart(Ending one) {
    std::shared_ptr<Ending> ending;
    try {
      ending = std::make_shared<Ending>(std::move(one));
      std::thread([this, ending] {
        ending->session->logout();
        ended(ending->account_id);
      }).detach();
      return;
    } catch (...) {
    }
    Ending& left = ending ? *ending : one;
    left.session->close();
    ended(left.account_id);
  }

  void ended(const std::string& account_id) {
    {
      std::lock_guard lock(mutex_);
      --accounts_[account_id].ending;
    }
    freed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable freed_;
  std::condition_variable reaper_wake_;
  std::map<std::string, AccountSessions> accounts_;
  std::vector<Ending> to_end_;
  std::chrono::milliseconds idle_limit_ = std::chrono::minutes(4);
  bool reaper_started_ = false;
};

}  // namespace

Result<imap::Session> open_session(const db::ImapAccountSettings& settings) {
  auto password = db::decrypt_password(settings.enc_password);
  if (!password) return std::move(password).take_error();
  auto session =
      imap::imap_connect_tls(settings.host, settings.port, settings.username, *password, settings.use_tls);
  std::fill(password->begin(), password->end(), '\0');
  return session;
}

namespace {

std::mutex opener_mutex;
SessionOpener& test_opener() {
  static SessionOpener* opener = new SessionOpener();
  return *opener;
}

// A new session for the pool: the tests' opener where one is set.
Result<imap::Session> open_pooled(const db::ImapAccountSettings& settings) {
  SessionOpener opener;
  {
    std::lock_guard lock(opener_mutex);
    opener = test_opener();
  }
  return opener ? opener(settings) : open_session(settings);
}

}  // namespace

void set_session_opener_for_tests(SessionOpener opener) {
  std::lock_guard lock(opener_mutex);
  test_opener() = std::move(opener);
}

PooledSession::PooledSession(std::unique_ptr<imap::Session> session, SessionKey key, bool reused)
    : session_(std::move(session)), key_(std::move(key)), reused_(reused) {}

PooledSession::PooledSession(PooledSession&& other) noexcept
    : session_(std::move(other.session_)),
      key_(std::move(other.key_)),
      generation_(other.generation_),
      reused_(other.reused_) {}

PooledSession& PooledSession::operator=(PooledSession&& other) noexcept {
  if (this != &other) {
    give_back();
    session_ = std::move(other.session_);
    key_ = std::move(other.key_);
    generation_ = other.generation_;
    reused_ = other.reused_;
  }
  return *this;
}

namespace {

// A session that changed messages closes its mailbox before it waits in
// the pool: some servers show a session's flag changes to other clients
// only once its mailbox is closed (or the session ends), and a pooled
// session may wait minutes for its next command. The pool decides, from
// what the session says it wrote; UNSELECT is sent without waiting for its
// answer, so the command that wrote pays nothing for it, and the answer is
// read before the session's next command.
void pool_after_writes(const SessionKey& key, std::uint64_t generation, std::unique_ptr<imap::Session> session) {
  if (session->wrote_in_selected()) (void)session->unselect_unanswered();
  Pool::instance().give_back(key, generation, std::move(session));
}

// The hand-back scope open on this thread, if any.
SessionHandBack*& current_hand_back() {
  thread_local SessionHandBack* scope = nullptr;
  return scope;
}

}  // namespace

struct SessionHandBack::Held {
  SessionKey key;
  std::uint64_t generation = 0;
  std::unique_ptr<imap::Session> session;
};

SessionHandBack::SessionHandBack() : outer_(current_hand_back()) { current_hand_back() = this; }

SessionHandBack::~SessionHandBack() { hand_back(); }

void SessionHandBack::hand_back() {
  if (current_hand_back() == this) current_hand_back() = outer_;
  std::vector<Held> held = std::move(held_);
  held_.clear();
  for (Held& one : held) {
    try {
      pool_after_writes(one.key, one.generation, std::move(one.session));
    } catch (...) {
      // Nothing waits for this: a session that cannot be pooled is dropped.
    }
  }
}

bool SessionHandBack::hold(const SessionKey& key, std::uint64_t generation, std::unique_ptr<imap::Session>& session) {
  SessionHandBack* scope = current_hand_back();
  if (scope == nullptr) return false;
  try {
    scope->held_.push_back(Held{key, generation, nullptr});
  } catch (...) {
    return false;
  }
  scope->held_.back().session = std::move(session);
  return true;
}

std::optional<SessionHandBack::Taken> SessionHandBack::take_held(const std::string& account_id,
                                                                 const db::ImapAccountSettings& settings) {
  for (SessionHandBack* scope = current_hand_back(); scope != nullptr; scope = scope->outer_) {
    for (auto it = scope->held_.begin(); it != scope->held_.end(); ++it) {
      if (it->key.account_id != account_id || !same_settings(it->key.settings, settings)) continue;
      Taken taken{std::move(it->session), it->generation};
      scope->held_.erase(it);
      return taken;
    }
  }
  return std::nullopt;
}

void PooledSession::give_back() {
  if (!session_) return;
  // A command's session that wrote is held by the command layer's scope
  // and pooled once the command's answer is given (the session stays the
  // command's meanwhile, and serves the command again if it asks for
  // another session of the account).
  if (session_->wrote_in_selected() && std::uncaught_exceptions() == 0 &&
      SessionHandBack::hold(key_, generation_, session_)) {
    return;
  }
  pool_after_writes(key_, generation_, std::move(session_));
}

Result<void> PooledSession::replace() {
  session_->close();
  auto fresh = open_pooled(key_.settings);
  if (!fresh) return Err(fresh.failure());
  *session_ = std::move(*fresh);
  reused_ = false;
  return Ok();
}

Result<PooledSession> take_session(const std::string& account_id) {
  auto settings = db::read_imap_settings(account_id);
  if (!settings) return Err(settings.failure());
  Pool& pool = Pool::instance();
  // A session of the account that this command wrote on and still holds
  // serves it again: on a server that allows one connection, a second
  // would wait for it until the command's bound ran out.
  if (auto held = SessionHandBack::take_held(account_id, *settings)) {
    if (held->session->check_idle()) {
      PooledSession lease(std::move(held->session), SessionKey{account_id, *settings}, true);
      lease.generation_ = held->generation;
      return lease;
    }
    pool.give_back(SessionKey{account_id, *settings}, held->generation, std::move(held->session));
  }
  const Clock::time_point deadline = Clock::now() + imap::default_timeouts().command_total;
  // The failure of this command's last opening while the account had
  // other sessions: the server may allow no more connections, so the
  // command waits for one of those instead of failing.
  std::optional<std::string> refused;
  while (true) {
    auto taken = pool.take(account_id, *settings, deadline, refused.has_value());
    if (!taken) return Err(refused ? *refused : taken.error());
    if (taken->session) {
      // Whatever came while the session sat unused is read first; one the
      // server ended (BYE, a close, an unreadable answer) gives its place
      // to another at once.
      if (!taken->session->check_idle()) {
        pool.forget(account_id);
        continue;
      }
      PooledSession lease(std::move(taken->session), SessionKey{account_id, *settings}, true);
      lease.generation_ = taken->generation;
      return lease;
    }
    auto opened = open_pooled(*settings);
    if (!opened) {
      if (!pool.forget(account_id)) return Err(opened.failure());
      refused = opened.error();
      continue;
    }
    PooledSession lease(std::make_unique<imap::Session>(std::move(*opened)), SessionKey{account_id, *settings},
                        false);
    lease.generation_ = taken->generation;
    return lease;
  }
}

void retire_account_sessions(const std::string& account_id) { Pool::instance().retire(account_id); }

void set_session_idle_limit_for_tests(std::chrono::milliseconds limit) {
  Pool::instance().set_idle_limit(limit);
}

}  // namespace vantaro::mail
