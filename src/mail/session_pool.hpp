// Module mail: the mail engine between the IMAP client and the commands.
//
// Each account's authenticated IMAP sessions are kept open between commands
// and reused, so a click on an account already used costs the round trips of
// its own IMAP commands and no new connection, login or logout.
//
// An account has at most `kSessionsPerAccount` sessions at a time, busy or
// idle. A command takes an idle one opened with the account's current
// settings (host, port, user name, stored password, TLS), or opens one while
// the account has fewer; otherwise it waits for one to come free, at most the
// total bound of an IMAP command. An idle session is checked before it is
// taken: what the server sent meanwhile is read, and one the server ended
// (BYE, a closed connection, an unreadable answer) is dropped and another
// taken or opened at once. An opening that fails while the account has
// other sessions open, opening or logging out is taken for a server that
// allows no more connections: the command waits for one of those sessions
// instead (within the same bound) and fails with the opening's text only
// when none is left or the bound runs out. Giving a session back keeps it
// for the next command only while it is sound: one that broke, saw a BYE,
// had a command refused or whose lease ended in an exception is logged out
// instead, as is one idle longer than the idle limit (4 minutes, below the
// idle time-outs of common NAT routers) and every session of an account
// whose settings were changed or which was deleted. Each logout runs on a
// thread of its own and is bounded in time, so no command and no other
// logout waits for it.
// A session that changed messages in its selected mailbox (STORE, COPY,
// MOVE, EXPUNGE, APPEND) sends UNSELECT, where the server offers it, as it
// goes back, without waiting for the answer, which is read, within a short
// bound, before the session serves again (a server that leaves it
// unanswered has its session retired). A command's session that wrote goes
// back so once the command's answer is given: the command layer holds it
// in a `SessionHandBack` until then, and a session of the same account
// that the command asks for meanwhile is that one.
// The IDLE watcher and the connection tests open sessions of their own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "db/account_settings.hpp"
#include "imap_client/session.hpp"

namespace vantaro::mail {

inline constexpr std::size_t kSessionsPerAccount = 3;

// An authenticated session for explicit stored settings: the stored
// password is decrypted, then `imap_connect_tls` runs; its failure texts
// and those of the decryption unchanged.
Result<imap::Session> open_session(const db::ImapAccountSettings& settings);

// What a pooled session was opened with; a session is reused only for the
// same values.
struct SessionKey {
  std::string account_id;
  db::ImapAccountSettings settings;
};

class PooledSession;
Result<PooledSession> take_session(const std::string& account_id);

// Opened by the command layer around a command and the giving of its
// answer: the sessions the command wrote on are held here, given to the
// pool at `hand_back` (or when the scope ends) and served again to the same
// command if it asks for another session of their account. Scopes nest;
// a thread with none open (a background lane) pools its sessions at once.
class SessionHandBack {
 public:
  SessionHandBack();
  ~SessionHandBack();
  SessionHandBack(const SessionHandBack&) = delete;
  SessionHandBack& operator=(const SessionHandBack&) = delete;

  // Gives the held sessions to the pool (each that wrote sends its
  // UNSELECT first) and closes the scope.
  void hand_back();

 private:
  friend class PooledSession;
  friend Result<PooledSession> take_session(const std::string& account_id);
  struct Held;
  struct Taken {
    std::unique_ptr<imap::Session> session;
    std::uint64_t generation = 0;
  };
  // Keeps `session` in this thread's innermost scope; false (the session
  // left where it is) when there is none.
  static bool hold(const SessionKey& key, std::uint64_t generation, std::unique_ptr<imap::Session>& session);
  // A held session of the account opened with `settings`.
  static std::optional<Taken> take_held(const std::string& account_id, const db::ImapAccountSettings& settings);

  SessionHandBack* outer_;
  std::vector<Held> held_;
};

// A session taken from the pool, given back when this lease ends (or at
// `give_back`). It is used from one thread at a time.
class PooledSession {
 public:
  PooledSession(PooledSession&& other) noexcept;
  PooledSession& operator=(PooledSession&& other) noexcept;
  PooledSession(const PooledSession&) = delete;
  PooledSession& operator=(const PooledSession&) = delete;
  ~PooledSession() { give_back(); }

  imap::Session& operator*() { return *session_; }
  imap::Session* operator->() { return session_.get(); }

  // True when the session served an earlier command.
  bool reused() const { return reused_; }

  // Runs the command's first step (its SELECT or LIST). A reused session
  // that turns out dead on it (the connection broke: end of stream, a
  // reset, a BYE, a time-out) is dropped and the step runs once more on a
  // fresh session; a fresh session that cannot be opened gives its
  // opening text. Any other outcome is the step's own.
  template <class Step>
  auto first(Step&& step) -> decltype(step(std::declval<imap::Session&>())) {
    auto result = step(*session_);
    if (result || !reused_ || !session_->broken()) return result;
    if (auto fresh = replace(); !fresh) return std::move(fresh).take_error();
    return step(*session_);
  }

  // Hands the session back to the pool now; the lease is empty afterwards.
  void give_back();

 private:
  friend Result<PooledSession> take_session(const std::string& account_id);
  PooledSession(std::unique_ptr<imap::Session> session, SessionKey key, bool reused);
  // Closes the dead session and opens a fresh one in its place, keeping
  // its place among the account's sessions.
  Result<void> replace();

  std::unique_ptr<imap::Session> session_;
  SessionKey key_;
  std::uint64_t generation_ = 0;
  bool reused_ = false;
};

// A session of the account: the account's row is read as `mail::connect_account`
// reads it (its failure texts unchanged), then an idle session opened with
// the same settings is taken, or a new one opened, or one awaited.
Result<PooledSession> take_session(const std::string& account_id);

// Logs out the account's idle sessions and keeps those in use from going
// back to the pool: after its settings changed or it was deleted.
void retire_account_sessions(const std::string& account_id);

// Replaces how the pool opens a session (the stored password decrypted,
// then `imap_connect_tls`); null restores it. Only the unit tests call it,
// to open sessions over scripted transports.
using SessionOpener = std::function<Result<imap::Session>(const db::ImapAccountSettings&)>;
void set_session_opener_for_tests(SessionOpener opener);

// Replaces the idle limit of 4 minutes; only the test driver calls it.
void set_session_idle_limit_for_tests(std::chrono::milliseconds limit);

}  // namespace vantaro::mail
