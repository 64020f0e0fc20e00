// The operating system's credential store behind a small interface: an
// entry is named by a service and a user name and holds one secret text.
// On Linux the store is the Secret Service (gnome-keyring, KWallet, ...)
// reached through libsecret; unit tests use the in-memory store.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace vantaro::platform {

// One entry of the store. Error texts never carry the secret.
class CredentialEntry {
 public:
  virtual ~CredentialEntry() = default;

  // The secret, std::nullopt when the store holds no such entry. Every
  // other outcome (the entry exists but its secret cannot be had, for
  // instance because its collection stays locked; more than one entry
  // matches; the store fails) is an error.
  virtual Result<std::optional<std::string>> read() = 0;

  // Creates or replaces the entry's secret.
  virtual Result<void> write(const std::string& secret) = 0;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Connects to the store and names the entry; fails when the store
  // cannot be reached at all.
  virtual Result<std::unique_ptr<CredentialEntry>> entry(const std::string& service,
                                                         const std::string& user) = 0;
};

// The store of this system (the Secret Service), shared by the process.
CredentialStore& system_credential_store();

}  // namespace vantaro::platform
