// A credential store held in memory, for unit tests of the code above the
// store. Entries, faults and a hook on reads can be set from the test; it
// counts opened entries and writes so a test can see what happened.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/credential_store.hpp"

namespace vantaro::platform {

class MemoryCredentialStore : public CredentialStore {
 public:
  Result<std::unique_ptr<CredentialEntry>> entry(const std::string& service,
                                                 const std::string& user) override;

  void set(const std::string& service, const std::string& user, std::string secret);
  void remove(const std::string& service, const std::string& user);
  std::optional<std::string> get(const std::string& service, const std::string& user) const;

  // A non-empty text makes the corresponding step fail with it.
  void fail_entry(std::string text);
  void fail_read(std::string text);
  void fail_write(std::string text);

  // Runs at the start of every read, outside the store's own lock, with
  // the number of the read (1 for the first).
  void on_read(std::function<void(int)> hook);

  int entries_opened() const;
  int reads() const;
  int writes() const;

 private:
  friend class MemoryCredentialEntry;
  using Key = std::pair<std::string, std::string>;

  Result<std::optional<std::string>> read(const Key& key);
  Result<void> write(const Key& key, const std::string& secret);

  mutable std::mutex mutex_;
  std::map<Key, std::string> entries_;
  std::string entry_fault_;
  std::string read_fault_;
  std::string write_fault_;
  std::function<void(int)> read_hook_;
  int entries_opened_ = 0;
  int reads_ = 0;
  int writes_ = 0;
};

}  // namespace vantaro::platform
