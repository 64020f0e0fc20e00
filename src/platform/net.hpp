// Module platform: thin layers over the system, each behind a small
// interface — TCP connects with bounded waits, TLS client streams, the HTTP
// and SMTP transports over libcurl, and the credential store (Secret Service,
// or in memory for tests).
//
// TCP connections with bounded waits: every resolved address is tried in
// the resolver's order, each connect attempt waiting at most the given
// time; the last address's error counts when none connects.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace vantaro::platform {

// A connected socket, closed when the object goes.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { close(); }
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void close();

 private:
  int fd_ = -1;
};

// Connects to `host`:`port`. The socket is left non-blocking.
Result<Socket> tcp_connect(const std::string& host, std::uint16_t port,
                           std::chrono::milliseconds per_attempt);

// Waits until `fd` is readable (or writable) or the deadline passes.
// Gives false on time-out; an interrupted wait is resumed.
enum class WaitFor { Read, Write };
Result<bool> wait_fd(int fd, WaitFor what, std::chrono::steady_clock::time_point deadline);

// "60 s", "1.5 s": a duration for error texts.
std::string seconds_text(std::chrono::milliseconds d);

}  // namespace vantaro::platform
