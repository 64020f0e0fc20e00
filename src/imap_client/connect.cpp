#include "imap_client/connect.hpp"

#include <algorithm>

namespace vantaro::imap {

Result<Session> imap_connect_tls(const std::string& host, std::uint16_t port,
                                 const std::string& username, const std::string& password,
                                 bool use_tls) {
  // There is no plain-text or STARTTLS IMAP path.
  if (!use_tls) return Err(ErrorKind::configuration, "Non-TLS not supported in this build.");
  auto tls = platform::TlsClientConfig::create();
  if (!tls) return Err(ErrorKind::configuration, "TLS init failed: " + tls.error());
  // A server that refuses the connection at its greeting is a failed
  // connection; only the refusal of LOGIN stays a refusal.
  auto session = Session::connect(host, port, *tls);
  if (!session) {
    const ErrorKind kind = session.error_kind() == ErrorKind::refused ? ErrorKind::connection : session.error_kind();
    return Err(kind, "IMAP connect failed: " + session.error());
  }
  auto login = session->login(username, password);
  if (!login) {
    session->close();
    return Err(login.error_kind(), "IMAP login failed: " + login.error(), login.failure().code);
  }
  return session;
}

void end_session(Session session) { session.logout(); }

Result<SelectInfo> select_mailbox(Session& session, const std::string& mailbox) {
  auto selected = session.select(mailbox);
  if (!selected) {
    return Err(selected.error_kind(), "SELECT '" + mailbox + "' failed: " + selected.error(), selected.failure().code);
  }
  return selected;
}

std::vector<std::string> sorted_unique_names(std::vector<std::string> names) {
  // std::string compares as unsigned bytes (char_traits<char>::compare
  // uses memcmp semantics), so UTF-8 sorts by code point and a prefix
  // comes before the longer name.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace vantaro::imap
