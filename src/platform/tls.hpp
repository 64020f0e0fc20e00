// TLS client streams over OpenSSL. The configuration is fixed: the server
// certificate is verified against the system's trusted roots (SSL_CERT_FILE
// and SSL_CERT_DIR are honoured by OpenSSL), its name is checked against
// the host (an IP literal against the certificate's addresses), the host
// name goes out as SNI, TLS 1.2 is the lowest version and no client
// certificate is offered. Verification cannot be switched off.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/net.hpp"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace vantaro::platform {

class TlsClientConfig {
 public:
  // Fails with the TLS library's text when the context cannot be made.
  static Result<TlsClientConfig> create();

  SSL_CTX* get() const { return ctx_.get(); }

 private:
  struct Free {
    void operator()(SSL_CTX* ctx) const;
  };
  std::shared_ptr<SSL_CTX> ctx_;
};

class TlsStream {
 public:
  // Runs the handshake on a connected socket, naming `host`. The whole
  // handshake waits at most `timeout`.
  static Result<TlsStream> handshake(const TlsClientConfig& config, Socket socket,
                                     const std::string& host,
                                     std::chrono::milliseconds timeout);

  TlsStream(TlsStream&&) noexcept;
  TlsStream& operator=(TlsStream&&) noexcept;
  ~TlsStream();

  // Reads what is available, up to `size` bytes, waiting at most `timeout`
  // for the first byte. 0 means the server closed the connection. A
  // time-out is an error whose text says so; `timed_out` tells it apart.
  Result<std::size_t> read(char* buffer, std::size_t size, std::chrono::milliseconds timeout,
                           bool* timed_out = nullptr);
  // Writes all of `bytes`, each wait for the socket bounded by `timeout`.
  Result<void> write(std::string_view bytes, std::chrono::milliseconds timeout);
  // Sends close_notify (without waiting for the answer) and closes.
  void close();

 private:
  TlsStream(SSL* ssl, Socket socket);

  SSL* ssl_ = nullptr;
  Socket socket_;
  bool broken_ = false;  // after a fatal error no further TLS call is made
};

// True when `host` is an IPv4 or IPv6 address literal.
bool is_ip_literal(const std::string& host);

}  // namespace vantaro::platform
