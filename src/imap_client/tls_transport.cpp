/*
 * Opens the TCP connection, runs the TLS handshake over it and hands the resulting stream back
 * behind the `Transport` interface. A failure of either step returns its error text under the
 * connection kind, and no transport. Once open, reads, writes and closing go straight to the
 * stream.
 */
#include "imap_client/tls_transport.hpp"

#include <utility>

namespace vantaro::imap {

namespace {

class TlsTransport final : public Transport {
 public:
  explicit TlsTransport(platform::TlsStream stream) : stream_(std::move(stream)) {}

  Result<void> write(std::string_view bytes, std::chrono::milliseconds timeout) override {
    return stream_.write(bytes, timeout);
  }
  Result<std::size_t> read_some(char* buffer, std::size_t size, std::chrono::milliseconds timeout,
                                bool* timed_out) override {
    return stream_.read(buffer, size, timeout, timed_out);
  }
  void close() override { stream_.close(); }

 private:
  platform::TlsStream stream_;
};

}  // namespace

Result<std::unique_ptr<Transport>> open_tls_transport(const std::string& host, std::uint16_t port,
                                                      const platform::TlsClientConfig& tls,
                                                      std::chrono::milliseconds connect_timeout,
                                                      std::chrono::milliseconds io_timeout) {
  auto socket = platform::tcp_connect(host, port, connect_timeout);
  if (!socket) return Err(ErrorKind::connection, socket.error());
  // The socket is moved into the handshake and must not be used afterwards. `io_timeout` bounds
  // this step only and is not stored: each later read or write brings its own timeout.
  auto stream = platform::TlsStream::handshake(tls, std::move(*socket), host, io_timeout);
  if (!stream) return Err(ErrorKind::connection, stream.error());
  return std::unique_ptr<Transport>(std::make_unique<TlsTransport>(std::move(*stream)));
}

}  // namespace vantaro::imap
