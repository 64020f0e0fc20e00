// The SMTP transport over libcurl. TLS is mandatory: implicit TLS when the
// port is 465, otherwise a plain connection that must switch to TLS with
// STARTTLS before anything else (a server without STARTTLS fails the
// exchange). The certificate is verified and its name matched against the
// host; SSL_CERT_FILE, when set, names the trusted CA file. EHLO gives this
// computer's host name ("localhost" when it cannot be had); authentication
// uses the first of PLAIN and LOGIN that the server advertises and fails
// when it advertises neither. Connecting and every later wait are bounded
// by 60 seconds. A transport is made for one command and dropped after it.
// A message the server refuses for its size (552, or over the SIZE its EHLO
// answer announced) fails with "the message is too large for the server
// (...; the server takes at most ...)" before the client's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vantaro::platform {

struct SmtpEnvelope {
  std::string from;                     // bare address, no angle brackets
  std::vector<std::string> recipients;  // bare addresses
};

class SmtpTransport {
 public:
  enum class TestOutcome { Works, NoopRefused };

  SmtpTransport(std::string host, std::uint16_t port, std::string username, std::string password);
  SmtpTransport(SmtpTransport&&) = default;
  SmtpTransport& operator=(SmtpTransport&&) = default;
  ~SmtpTransport();

  // Connects, switches to TLS, greets and authenticates exactly as a send
  // does, then sends NOOP. A failure before NOOP is an error with the
  // client's text; a NOOP the server does not accept is NoopRefused.
  Result<TestOutcome> test_connection() const;

  // Connects, greets and authenticates as a send does (then NOOP) and
  // gives the largest message the server takes, as its EHLO answer
  // announced it (SIZE, RFC 1870); none when it announced no limit.
  Result<std::optional<std::uint64_t>> announced_size_limit() const;

  // Sends `message` unchanged as the message data (the caller keeps the
  // same bytes for its Sent copy). Any refused recipient fails the send.
  Result<void> send(const SmtpEnvelope& envelope, std::string_view message) const;

  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }
  bool implicit_tls() const { return port_ == 465; }

 private:
  std::string host_;
  std::uint16_t port_;
  std::string username_;
  std::string password_;
};

// TLS parameters for `host` (used as given, not trimmed) and the transport.
// Fails with "TLS parameters failed: {}" when the host cannot serve as a
// TLS server name.
Result<SmtpTransport> build_smtp_transport(const std::string& host, std::uint16_t port,
                                           const std::string& username,
                                           const std::string& password);

// This computer's host name for EHLO, "localhost" when it cannot be had.
std::string local_host_name();

}  // namespace vantaro::platform
