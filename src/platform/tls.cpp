/*
 * Runs TLS client connections over non-blocking sockets, with time limits on the waits.
 * TlsClientConfig::create builds the shared context, and TlsStream::handshake takes over a
 * connected Socket, checks the certificate and the server's name, and gives back a stream for read
 * and write. These three share one pattern: call OpenSSL under a SigpipeGuard, and when it wants
 * the socket readable or writable, wait in wait_fd and call again. A fatal failure sets broken_,
 * after which read and write refuse to work and close skips the TLS goodbye.
 */
#include "platform/tls.hpp"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstring>

namespace vantaro::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Writing to a socket the peer has closed raises SIGPIPE, which would end
// the process. The signal is blocked on this thread around each TLS call
// and a SIGPIPE raised meanwhile is consumed, so the call sees EPIPE.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending here was raised before this call and is not the guard's to
    // consume; the destructor then leaves it in place.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeGuard() {
    if (!was_pending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        timespec zero{0, 0};
        // The zero timeout makes this a fetch, not a wait; it repeats only when another signal
        // interrupts it.
        while (sigtimedwait(&pipe_, nullptr, &zero) == -1 && errno == EINTR) {
        }
      }
    }
    // Must come after the signal is consumed: unblocking SIGPIPE while it is pending would deliver
    // it at once.
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool was_pending_ = false;
};

// The reason text of the oldest queued OpenSSL error; the queue is cleared.
std::string take_openssl_error(const char* fallback) {
  unsigned long code = ERR_get_error();
  std::string text;
  if (code != 0) {
    const char* reason = ERR_reason_error_string(code);
    if (reason != nullptr) {
      text = reason;
    } else {
      char buf[256];
      ERR_error_string_n(code, buf, sizeof buf);
      text = buf;
    }
  }
  // The queue belongs to the thread, so leftovers would be taken for the cause of a later failure.
  ERR_clear_error();
  return text.empty() ? std::string(fallback) : text;
}

std::string timed_out_text(std::chrono::milliseconds timeout) {
  return "timed out after " + seconds_text(timeout) + " waiting for the server";
}

}  // namespace

bool is_ip_literal(const std::string& host) {
  // Sized for IPv6, the larger of the two forms. The literal must come without brackets: `::1`
  // passes, `[::1]` does not.
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

void TlsClientConfig::Free::operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }

Result<TlsClientConfig> TlsClientConfig::create() {
  ERR_clear_error();
  SSL_CTX* raw = SSL_CTX_new(TLS_client_method());
  if (raw == nullptr) return Err(take_openssl_error("cannot create the TLS context"));
  TlsClientConfig config;
  // From here the shared pointer owns the context, so the error returns below free it.
  config.ctx_ = std::shared_ptr<SSL_CTX>(raw, Free{});
  if (SSL_CTX_set_min_proto_version(raw, TLS1_2_VERSION) != 1) {
    return Err(take_openssl_error("cannot set the lowest TLS version"));
  }
  if (SSL_CTX_set_default_verify_paths(raw) != 1) {
    return Err(take_openssl_error("cannot load the trusted certificates"));
  }
  SSL_CTX_set_verify(raw, SSL_VERIFY_PEER, nullptr);
  // A peer that drops the connection without close_notify reads as EOF;
  // IMAP responses are framed, so nothing truncated is ever accepted.
  SSL_CTX_set_options(raw, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Lets a write that has to be repeated pass its bytes from another address; by default OpenSSL
  // insists on the same pointer.
  SSL_CTX_set_mode(raw, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return config;
}

TlsStream::TlsStream(SSL* ssl, Socket socket) : ssl_(ssl), socket_(std::move(socket)) {}

// The SSL object refers to the socket by descriptor number, which a move does not change, so the
// connection goes on working. Clearing `other.ssl_` keeps the old object from freeing it.
TlsStream::TlsStream(TlsStream&& other) noexcept
    : ssl_(other.ssl_), socket_(std::move(other.socket_)), broken_(other.broken_) {
  other.ssl_ = nullptr;
}

TlsStream& TlsStream::operator=(TlsStream&& other) noexcept {
  if (this != &other) {
    // Ends this stream's own connection first, while its SSL object and socket still belong
    // together.
    close();
    ssl_ = other.ssl_;
    broken_ = other.broken_;
    socket_ = std::move(other.socket_);
    other.ssl_ = nullptr;
  }
  return *this;
}

TlsStream::~TlsStream() { close(); }

Result<TlsStream> TlsStream::handshake(const TlsClientConfig& config, Socket socket,
                                       const std::string& host,
                                       std::chrono::milliseconds timeout) {
  ERR_clear_error();
  SSL* ssl = SSL_new(config.get());
  if (ssl == nullptr) return Err(ErrorKind::connection, "TLS handshake failed: " + take_openssl_error("SSL_new failed"));
  // The stream owns both the SSL object and the socket from here on, so each early return releases
  // them.
  TlsStream stream(ssl, std::move(socket));
  if (SSL_set_fd(ssl, stream.socket_.fd()) != 1) {
    return Err(ErrorKind::connection, "TLS handshake failed: " + take_openssl_error("SSL_set_fd failed"));
  }
  bool names_ok;
  if (is_ip_literal(host)) {
    // Address literals are matched against the certificate's IP entries;
    // SNI carries host names only.
    names_ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
  } else {
    // A wildcard must fill its whole label: `*.example.org` can match, `w*.example.org` cannot.
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    names_ok = SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
               SSL_set1_host(ssl, host.c_str()) == 1;
  }
  if (!names_ok) {
    return Err(ErrorKind::configuration, "TLS handshake failed: " + take_openssl_error("invalid server name"));
  }

  // One deadline covers the whole handshake, so a server that answers in small pieces cannot
  // stretch it.
  auto deadline = Clock::now() + timeout;
  while (true) {
    int rc;
    {
      SigpipeGuard guard;
      rc = SSL_connect(ssl);
    }
    if (rc == 1) return stream;
    int err = SSL_get_error(ssl, rc);
    // Either direction can be asked for at any step, as the handshake both sends and receives; the
    // same call is then repeated.
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      auto ready = wait_fd(stream.socket_.fd(),
                           err == SSL_ERROR_WANT_READ ? WaitFor::Read : WaitFor::Write, deadline);
      if (!ready) return Err("TLS handshake failed: ", ready.failure());
      if (!*ready) return Err(ErrorKind::bound, "TLS handshake timed out after " + seconds_text(timeout));
      continue;
    }
    stream.broken_ = true;
    // Looked at before the general errors, because it names what was wrong with the certificate,
    // such as its expiry.
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      ERR_clear_error();
      return Err(ErrorKind::connection, std::string("certificate verify failed: ") +
                 X509_verify_cert_error_string(verify));
    }
    if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
      int e = errno;
      // With no queued error and no errno, the peer simply ended the connection.
      if (rc == 0 || e == 0) {
        return Err(ErrorKind::connection, "TLS handshake failed: connection closed by the server");
      }
      return Err(ErrorKind::connection, std::string("TLS handshake failed: ") + std::strerror(e));
    }
    return Err(ErrorKind::connection, "TLS handshake failed: " + take_openssl_error("unknown error"));
  }
}

// Gives what one successful SSL_read_ex delivers, which may be less than `size`, and 0 when the
// server has ended the connection. A time-out is an error that also sets `*timed_out` and leaves
// broken_ unset, so the caller can read again later.
Result<std::size_t> TlsStream::read(char* buffer, std::size_t size,
                                    std::chrono::milliseconds timeout, bool* timed_out) {
  if (timed_out != nullptr) *timed_out = false;
  if (ssl_ == nullptr || broken_) return Err(ErrorKind::connection, "connection is closed");
  auto deadline = Clock::now() + timeout;
  while (true) {
    std::size_t got = 0;
    int rc;
    // SSL_get_error also looks at the thread's error queue, so an old entry could turn a plain
    // "want read" into a failure.
    ERR_clear_error();
    {
      SigpipeGuard guard;
      rc = SSL_read_ex(ssl_, buffer, size, &got);
    }
    if (rc == 1) return got;
    int err = SSL_get_error(ssl_, rc);
    if (err == SSL_ERROR_ZERO_RETURN) return std::size_t{0};
    // A read can need to write as well, for instance to answer a TLS key update.
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      auto ready = wait_fd(socket_.fd(),
                           err == SSL_ERROR_WANT_READ ? WaitFor::Read : WaitFor::Write, deadline);
      if (!ready) return Err(ready.failure());
      if (!*ready) {
        if (timed_out != nullptr) *timed_out = true;
        return Err(ErrorKind::bound, timed_out_text(timeout));
      }
      continue;
    }
    // Past this point the failure is final; OpenSSL allows no further calls on the connection, not
    // even SSL_shutdown.
    broken_ = true;
    if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
      int e = errno;
      if (rc == 0 || e == 0) return std::size_t{0};
      return Err(ErrorKind::connection, std::string("connection error: ") + std::strerror(e));
    }
    return Err(ErrorKind::connection, "TLS read failed: " + take_openssl_error("unknown error"));
  }
}

Result<void> TlsStream::write(std::string_view bytes, std::chrono::milliseconds timeout) {
  if (ssl_ == nullptr || broken_) return Err(ErrorKind::connection, "connection is closed");
  while (!bytes.empty()) {
    // Set anew on each pass, also after a wait that ended in time, so the limit applies to each
    // stall and not to the whole message. With 60 s, a large message may take longer as long as
    // the socket keeps accepting data.
    auto deadline = Clock::now() + timeout;
    std::size_t done = 0;
    int rc;
    ERR_clear_error();
    {
      SigpipeGuard guard;
      rc = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &done);
    }
    if (rc == 1) {
      bytes.remove_prefix(done);
      continue;
    }
    int err = SSL_get_error(ssl_, rc);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      auto ready = wait_fd(socket_.fd(),
                           err == SSL_ERROR_WANT_READ ? WaitFor::Read : WaitFor::Write, deadline);
      if (!ready) return Err(ready.failure());
      if (!*ready) return Err(ErrorKind::bound, "timed out after " + seconds_text(timeout) + " sending to the server");
      continue;
    }
    broken_ = true;
    if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
      int e = errno;
      // EPIPE is seen here because the guard held back SIGPIPE. Unlike in read, a closed
      // connection is an error, since bytes are still unsent.
      if (e == 0 || e == EPIPE || e == ECONNRESET) {
        return Err(ErrorKind::connection, "connection closed by the server");
      }
      return Err(ErrorKind::connection, std::string("connection error: ") + std::strerror(e));
    }
    return Err(ErrorKind::connection, "TLS write failed: " + take_openssl_error("unknown error"));
  }
  return Ok();
}

// Can be called repeatedly: the second time ssl_ is null and the socket already closed. The socket
// goes last because SSL_shutdown still sends through it.
void TlsStream::close() {
  if (ssl_ != nullptr) {
    if (!broken_) {
      SigpipeGuard guard;
      // Called once, so it sends close_notify but does not wait for the server's answer.
      SSL_shutdown(ssl_);
    }
    SSL_free(ssl_);
    ssl_ = nullptr;
    ERR_clear_error();
  }
  socket_.close();
}

}  // namespace vantaro::platform
