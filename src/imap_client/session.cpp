#include "imap_client/session.hpp"

#include <atomic>

#include "imap_client/tls_transport.hpp"

namespace vantaro::imap {

namespace {

std::atomic<std::int64_t> test_total_ms{0};

// An untagged status answer without a response code ("* OK Still here"):
// nothing a command reads (a BYE is noted as it comes).
bool carries_nothing(const Response& r) {
  return r.kind == Response::Kind::Untagged && r.is_status() && r.code.empty();
}

Result<void> drop_all(Response&&) { return Ok(); }

}  // namespace

Timeouts default_timeouts() {
  Timeouts t;
  if (const std::int64_t ms = test_total_ms.load(); ms > 0) {
    t.command_total = std::chrono::milliseconds(ms);
    t.message_total = std::chrono::milliseconds(ms);
  }
  return t;
}

void set_total_bounds_for_tests(std::chrono::milliseconds total) { test_total_ms.store(total.count()); }

Result<Session> Session::connect(const std::string& host, std::uint16_t port,
                                 const platform::TlsClientConfig& tls, const Timeouts& timeouts) {
  if (host.find('\0') != std::string::npos) return Err(ErrorKind::input, "host name holds a NUL character");
  auto transport = open_tls_transport(host, port, tls, timeouts.connect, timeouts.io);
  if (!transport) return std::move(transport).take_error();
  return over(std::move(*transport), timeouts);
}

Result<Session> Session::over(std::unique_ptr<Transport> transport, const Timeouts& timeouts) {
  Session session(Connection(std::move(transport), timeouts));
  if (auto greeting = session.conn_.read_greeting(); !greeting) return std::move(greeting).take_error();
  return session;
}

Result<void> Session::login(std::string_view user, std::string_view password) {
  Command cmd("LOGIN");
  cmd.string(user).string(password);
  conn_.forget_capabilities_seen();
  // The capabilities are noted as they come.
  auto done = conn_.exchange(cmd, conn_.timeouts().command_total, drop_all);
  cmd.wipe();
  if (!done) return std::move(done).take_error();
  if (!conn_.capabilities_seen()) return capability();
  return Ok();
}

Result<void> Session::capability() {
  Command cmd("CAPABILITY");
  auto done = conn_.exchange(cmd, conn_.timeouts().command_total, drop_all);
  if (!done) return std::move(done).take_error();
  return Ok();
}

bool Session::has_capability(std::string_view name) const { return conn_.has_capability(name); }

Result<Completion> Session::execute(Command& command) {
  std::vector<Response> kept;
  KeptAnswers bounds;
  auto done = conn_.exchange(command, conn_.timeouts().command_total, [&](Response&& r) -> Result<void> {
    if (carries_nothing(r)) return Ok();
    if (auto counted = bounds.add(r); !counted) return counted;
    kept.push_back(std::move(r));
    return Ok();
  });
  if (done) done->untagged = std::move(kept);
  return done;
}

Result<Completion> Session::noop() {
  Command cmd("NOOP");
  return conn_.exchange(cmd, conn_.timeouts().command_total, drop_all);
}

bool Session::unselect_unanswered() {
  if (!reusable() || !has_capability("UNSELECT")) return false;
  Command cmd("UNSELECT");
  return conn_.send_unanswered(cmd).ok();
}

void Session::logout() {
  try {
    if (!conn_.broken()) {
      Command cmd("LOGOUT");
      (void)conn_.exchange(cmd, std::min(kLogoutBound, conn_.timeouts().command_total), drop_all);
    }
  } catch (...) {
    // A LOGOUT that fails in any way is ignored: the connection is closed below.
  }
  close();
}

Result<void> Session::check_idle() { return conn_.check_idle(); }

void Session::close() { conn_.close(); }

}  // namespace vantaro::imap
