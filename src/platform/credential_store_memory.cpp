#include "platform/credential_store_memory.hpp"

namespace vantaro::platform {

class MemoryCredentialEntry : public CredentialEntry {
 public:
  MemoryCredentialEntry(MemoryCredentialStore& store, MemoryCredentialStore::Key key)
      : store_(store), key_(std::move(key)) {}

  Result<std::optional<std::string>> read() override { return store_.read(key_); }
  Result<void> write(const std::string& secret) override { return store_.write(key_, secret); }

 private:
  MemoryCredentialStore& store_;
  MemoryCredentialStore::Key key_;
};

Result<std::unique_ptr<CredentialEntry>> MemoryCredentialStore::entry(const std::string& service,
                                                                      const std::string& user) {
  std::lock_guard lock(mutex_);
  ++entries_opened_;
  if (!entry_fault_.empty()) return Err(entry_fault_);
  return std::unique_ptr<CredentialEntry>(new MemoryCredentialEntry(*this, Key{service, user}));
}

Result<std::optional<std::string>> MemoryCredentialStore::read(const Key& key) {
  std::function<void(int)> hook;
  int number = 0;
  {
    std::lock_guard lock(mutex_);
    number = ++reads_;
    hook = read_hook_;
  }
  if (hook) hook(number);
  std::lock_guard lock(mutex_);
  if (!read_fault_.empty()) return Err(read_fault_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

Result<void> MemoryCredentialStore::write(const Key& key, const std::string& secret) {
  std::lock_guard lock(mutex_);
  ++writes_;
  if (!write_fault_.empty()) return Err(write_fault_);
  entries_[key] = secret;
  return Ok();
}

void MemoryCredentialStore::set(const std::string& service, const std::string& user, std::string secret) {
  std::lock_guard lock(mutex_);
  entries_[Key{service, user}] = std::move(secret);
}

void MemoryCredentialStore::remove(const std::string& service, const std::string& user) {
  std::lock_guard lock(mutex_);
  entries_.erase(Key{service, user});
}

std::optional<std::string> MemoryCredentialStore::get(const std::string& service,
                                                      const std::string& user) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(Key{service, user});
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void MemoryCredentialStore::fail_entry(std::string text) {
  std::lock_guard lock(mutex_);
  entry_fault_ = std::move(text);
}

void MemoryCredentialStore::fail_read(std::string text) {
  std::lock_guard lock(mutex_);
  read_fault_ = std::move(text);
}

void MemoryCredentialStore::fail_write(std::string text) {
  std::lock_guard lock(mutex_);
  write_fault_ = std::move(text);
}

void MemoryCredentialStore::on_read(std::function<void(int)> hook) {
  std::lock_guard lock(mutex_);
  read_hook_ = std::move(hook);
}

int MemoryCredentialStore::entries_opened() const {
  std::lock_guard lock(mutex_);
  return entries_opened_;
}

int MemoryCredentialStore::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

int MemoryCredentialStore::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace vantaro::platform
