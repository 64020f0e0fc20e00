// The byte stream an IMAP session talks over. The program's is the TLS
// stream (`tls_transport`); the unit tests give the session a scripted one,
// so the protocol's rules run without a server.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "base/result.hpp"

namespace vantaro::imap {

class Transport {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Transport() = default;

  // Writes all of `bytes`, each wait for the peer bounded by `timeout`.
  virtual Result<void> write(std::string_view bytes, std::chrono::milliseconds timeout) = 0;
  // Reads what is available, up to `size` bytes, waiting at most `timeout`
  // for the first byte. 0 means the peer closed the stream. A time-out is
  // an error whose text says so; `timed_out` tells it apart.
  virtual Result<std::size_t> read_some(char* buffer, std::size_t size, std::chrono::milliseconds timeout,
                                        bool* timed_out) = 0;
  // Closes the stream; later reads and writes fail.
  virtual void close() = 0;
  // The clock the session's total bounds are measured on: the steady
  // clock, or a scripted stream's own time.
  virtual Clock::time_point now() const { return Clock::now(); }
};

}  // namespace vantaro::imap
