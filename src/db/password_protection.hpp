// Protection of stored passwords. Account passwords and the stored AI key
// are kept in the database only as the text encrypt_password makes:
// padded standard Base64 of nonce (12 bytes) || AES-256-GCM ciphertext ||
// tag (16 bytes), under the master key. The master key (32 random bytes)
// lives in the system's credential store as the entry Vantaro/master_key,
// holding its 44-character Base64 text; it is read afresh on every call
// and created on first use. Error texts never carry a password, a key or
// a protected text.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/credential_store.hpp"
#include "security/aes_gcm.hpp"

namespace vantaro::db {

inline constexpr const char* kMasterKeyService = "Vantaro";
inline constexpr const char* kMasterKeyUser = "master_key";

// Reads the master key, or creates and stores one when the store has no
// entry. Reading and creating are serialized within the process, so two
// first uses at the same moment cannot store two different keys. A stored
// key that cannot be read or used is never replaced.
Result<security::AesKey> load_master_key(platform::CredentialStore& store);

Result<std::string> encrypt_password(platform::CredentialStore& store, std::string_view password);

// Why a decryption failed: the key or the cipher could not be had, or the
// stored text itself is not a protected text under the current key.
enum class DecryptFault { None, Key, Text };

Result<std::string> decrypt_password(platform::CredentialStore& store, std::string_view stored,
                                     DecryptFault* fault = nullptr);

// The same over the system's credential store.
Result<std::string> encrypt_password(std::string_view password);
Result<std::string> decrypt_password(std::string_view stored, DecryptFault* fault = nullptr);

}  // namespace vantaro::db
