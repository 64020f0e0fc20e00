// One round trip with the sync service: gather this device's identity,
// name, cursor and pending changes, POST them, mark the accepted rows,
// store the remote rows and keep the new cursor.
//
// No connection is held and no transaction is open while the request
// runs: the reads are done and closed before it, the writes begin after
// the reply. Round trips of the process run one at a time.
#pragma once

#include <chrono>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"

namespace vantaro::platform {
class CredentialStore;
}

namespace vantaro::commands {

inline constexpr const char* kSyncUrlVariable = "VANTARO_SYNC_URL";
inline constexpr const char* kSyncTokenService = "Vantaro";
inline constexpr const char* kSyncTokenUser = "sync_token";
inline constexpr const char* kSyncAppVersion = "0.1.0";
inline constexpr std::chrono::seconds kSyncRequestTimeout{20};
inline constexpr std::size_t kSyncReplyCap = std::size_t{32} << 20;

struct SyncConfig {
  std::string url;    // the endpoint: the base URL + "/api/sync/roundtrip"
  std::string token;  // never logged or shown
};

// The service's base URL from VANTARO_SYNC_URL (an https URL), then the
// access credential from the credential store; the store is not asked when
// the URL is missing or unusable. Errors: "Sync is not configured: ...".
Result<SyncConfig> read_sync_config(platform::CredentialStore& store);

// The name sent for this device: COMPUTERNAME, then HOSTNAME (each exact,
// when set and valid UTF-8), then the system host name, then
// "Unknown Device".
std::string sync_device_name();

// How long the phases of the last round trip took (for benchmarks).
struct SyncPhaseTimes {
  std::chrono::microseconds collect{0};  // identity, cursor, collection, request body
  std::chrono::microseconds request{0};  // the exchange and reading the reply
  std::chrono::microseconds mark{0};
  std::chrono::microseconds apply{0};    // remote rows and the cursor
};

// Runs one round trip (waiting for one already running in this process).
// The result is the SyncRoundtripResult object; errors are the bare
// rejection texts.
Result<Json> run_sync_roundtrip(const SyncConfig& config, SyncPhaseTimes* times = nullptr);

}  // namespace vantaro::commands
