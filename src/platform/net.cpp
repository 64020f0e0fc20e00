/*
 * Opens TCP connections without blocking past a deadline. tcp_connect resolves the host and hands
 * each address to connect_one, which starts a non-blocking connect and leaves the waiting to
 * wait_fd. The first socket that connects is returned; until then each failure replaces the one
 * before. Socket owns the descriptor throughout, so a failed attempt closes its own on return.
 */
#include "platform/net.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace vantaro::platform {

namespace {

using Clock = std::chrono::steady_clock;

std::string address_text(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {0};
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
    return buf;
  }
  if (sa->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
    return std::string("[") + buf + "]";
  }
  return "?";
}

// One attempt on one address.
Result<Socket> connect_one(const addrinfo* ai, std::chrono::milliseconds timeout,
                           const std::string& where) {
  Socket s(::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    ai->ai_protocol));
  if (s.fd() < 0) return Err(ErrorKind::connection, std::string(std::strerror(errno)) + " (" + where + ")");
  if (::connect(s.fd(), ai->ai_addr, ai->ai_addrlen) == 0) return s;
  if (errno != EINPROGRESS) return Err(ErrorKind::connection, std::string(std::strerror(errno)) + " (" + where + ")");
  // EINPROGRESS means the connect goes on in the background; the socket turns writable when it has
  // succeeded or failed.
  auto ready = wait_fd(s.fd(), WaitFor::Write, Clock::now() + timeout);
  if (!ready) return Err("", ready.failure(), " (" + where + ")");
  if (!*ready) {
    return Err(ErrorKind::bound, "connect timed out after " + seconds_text(timeout) + " (" + where + ")");
  }
  int err = 0;
  socklen_t len = sizeof err;
  // Writable alone does not mean connected: SO_ERROR holds the outcome, 0 for success.
  if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err != 0) return Err(ErrorKind::connection, std::string(std::strerror(err)) + " (" + where + ")");
  return s;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    // The old descriptor is closed before it is overwritten, and release() leaves `other` at -1,
    // so just one object closes the new one.
    close();
    fd_ = other.release();
  }
  return *this;
}

void Socket::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::string seconds_text(std::chrono::milliseconds d) {
  auto ms = d.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    // Adding 1000 keeps the leading zeros: 1050 ms leaves 50, "1050" without its first digit is
    // "050", and trimming gives "1.05 s".
    std::string frac = std::to_string(1000 + ms % 1000).substr(1);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    text += "." + frac;
  }
  return text + " s";
}

Result<bool> wait_fd(int fd, WaitFor what, Clock::time_point deadline) {
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast drops fractions, so less than one millisecond left already counts as timed out,
    // without a poll.
    if (left.count() <= 0) return false;
    pollfd p{fd, static_cast<short>(what == WaitFor::Read ? POLLIN : POLLOUT), 0};
    // Capped so that the value fits poll's int; when a capped wait runs out, the loop polls again
    // for the rest.
    int timeout = left.count() > 1000000 ? 1000000 : static_cast<int>(left.count());
    int n = ::poll(&p, 1, timeout);
    // Errors and hang-ups also end the poll with n > 0, so true means that the next call on `fd`
    // will tell, not that it will succeed.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return Err(ErrorKind::connection, std::string("poll failed: ") + std::strerror(errno));
  }
}

Result<Socket> tcp_connect(const std::string& host, std::uint16_t port,
                           std::chrono::milliseconds per_attempt) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    // For EAI_SYSTEM the reason is in errno, not in the resolver's own code.
    std::string why = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
    return Err(ErrorKind::connection, "failed to resolve '" + host + "': " + why);
  }
  // `ai` points into this list, which is freed on every way out of the function.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
  Error last_error = Err(ErrorKind::connection, "no address found for '" + host + "'");
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    std::string where = address_text(ai->ai_addr) + ":" + service;
    auto s = connect_one(ai, per_attempt, where);
    if (s) return s;
    last_error = std::move(s).take_error();
  }
  return last_error;
}

}  // namespace vantaro::platform
