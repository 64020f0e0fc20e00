// The program's transport: a TLS stream to the server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "imap_client/transport.hpp"
#include "platform/tls.hpp"

namespace vantaro::imap {

// TCP to `host` (each resolved address in turn, each attempt bounded by
// `connect_timeout`), then the TLS handshake naming it (bounded by
// `io_timeout`).
Result<std::unique_ptr<Transport>> open_tls_transport(const std::string& host, std::uint16_t port,
                                                      const platform::TlsClientConfig& tls,
                                                      std::chrono::milliseconds connect_timeout,
                                                      std::chrono::milliseconds io_timeout);

}  // namespace vantaro::imap
