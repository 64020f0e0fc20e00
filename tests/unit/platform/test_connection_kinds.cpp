// Failures of connecting and of the TLS stream carry their kind: a
// connection that cannot be made or breaks, and a wait that runs out.
// Loopback sockets of the test's own stand in for the server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net.hpp"
#include "platform/tls.hpp"

namespace vantaro::platform {
namespace {

using namespace std::chrono_literals;

// A loopback port of the test's own. Listening, the kernel completes each
// connection into its backlog, so nothing needs to accept; bound alone, it
// refuses them (and no other program can take the port meanwhile).
struct Listener {
  explicit Listener(bool listening = true) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    if (listening) {
      EXPECT_EQ(::listen(fd, 4), 0);
    }
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd); }
  int fd = -1;
  std::uint16_t port = 0;
};

// A handshake with the server behind `socket`, bounded by `timeout`.
Result<TlsStream> handshake_on(Result<Socket> socket, std::chrono::milliseconds timeout) {
  if (!socket) return std::move(socket).take_error();
  auto config = TlsClientConfig::create();
  if (!config) return std::move(config).take_error();
  return TlsStream::handshake(*config, std::move(*socket), "127.0.0.1", timeout);
}

TEST(ConnectionKinds, RefusedBrokenAndTimedOut) {
  Listener deaf(false);
  auto refused = tcp_connect("127.0.0.1", deaf.port, 5s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error_kind(), ErrorKind::connection) << refused.error();

  Listener silent;
  auto timed_out = handshake_on(tcp_connect("127.0.0.1", silent.port, 5s), 200ms);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error(), "TLS handshake timed out after 0.2 s");
  EXPECT_EQ(timed_out.error_kind(), ErrorKind::bound);

  // The server takes the connection and closes it before a word of TLS.
  Listener closing;
  auto socket = tcp_connect("127.0.0.1", closing.port, 5s);
  ASSERT_TRUE(socket) << socket.error();
  ::close(::accept(closing.fd, nullptr, nullptr));
  auto broken = handshake_on(std::move(socket), 30s);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error_kind(), ErrorKind::connection) << broken.error();
}

}  // namespace
}  // namespace vantaro::platform
