/*
 * Turns a password into a storable text and back with AES-256-GCM, using a key held in a
 * credential store. Both directions first go through `load_master_key`, which may create the key,
 * and then build a cipher for that one call. A process-wide mutex guards the reading and creating
 * of the key. The overloads without a store argument pass the system's store on to the others.
 */
#include "db/password_protection.hpp"

#include <memory>
#include <mutex>
#include <optional>

#include "base/utf8.hpp"
#include "security/base64.hpp"

namespace vantaro::db {

namespace {

using security::AesKey;

// Held from the read of the entry until a newly made key is written.
std::mutex g_master_key_mutex;

// The first invalid byte of a UTF-8 text (overlong forms, surrogates and
// code points past U+10FFFF are invalid), or none.
std::optional<std::size_t> invalid_utf8_at(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = utf8_sequence_length(s, i);
    if (len == 0) return i;
    i += len;
  }
  return std::nullopt;
}

void set(DecryptFault* fault, DecryptFault value) {
  if (fault != nullptr) *fault = value;
}

}  // namespace

// Only a successful read that finds no entry leads to a new key. A failed read or an unusable
// entry returns an error, because overwriting the key would leave every password stored under it
// unreadable.
Result<AesKey> load_master_key(platform::CredentialStore& store) {
  auto entry = store.entry(kMasterKeyService, kMasterKeyUser);
  if (!entry) return Err("keyring init failed: ", entry.failure());

  std::lock_guard lock(g_master_key_mutex);
  auto read = (*entry)->read();
  if (!read) return Err("keyring read failed: ", read.failure());

  if (read->has_value()) {
    std::string& text = **read;
    auto decoded = security::base64_decode_strict(text);
    // Wiped before the result is checked, so the key's text is cleared on the failing path too.
    security::wipe(text);
    if (!decoded) return Err("master key b64 decode failed: ", decoded.failure());
    std::string& bytes = *decoded;
    // Valid Base64 can still hold the wrong number of bytes, for example 16 instead of 32, so the
    // length is checked before a key is made.
    if (bytes.size() != security::kAesKeySize) {
      security::wipe(bytes);
      return Err("master key length invalid");
    }
    AesKey key(bytes);
    security::wipe(bytes);
    return key;
  }

  auto fresh = security::random_bytes(security::kAesKeySize);
  if (!fresh) return Err("random source failed: ", fresh.failure());
  std::string text = security::base64_encode(*fresh);
  // The key is handed out only once it is stored. Otherwise a password could be encrypted under a
  // key that no later call can read back.
  auto written = (*entry)->write(text);
  security::wipe(text);
  if (!written) {
    security::wipe(*fresh);
    return Err("keyring set failed: ", written.failure());
  }
  AesKey key(*fresh);
  security::wipe(*fresh);
  return key;
}

Result<std::string> encrypt_password(platform::CredentialStore& store, std::string_view password) {
  auto key = load_master_key(store);
  if (!key) return std::move(key).take_error();
  auto cipher = security::Aes256Gcm::create(*key);
  if (!cipher) return Err("cipher init failed: ", cipher.failure());
  // GCM must not use a nonce twice under one key, so each call draws a new one. The same password
  // therefore gives a different text each time.
  auto nonce = security::random_bytes(security::kGcmNonceSize);
  if (!nonce) return Err("random source failed: ", nonce.failure());
  auto sealed = cipher->seal(*nonce, password);
  if (!sealed) return Err("encrypt failed: ", sealed.failure());
  // The nonce goes in front because decryption needs it. An 8-byte password makes 12 + 8 + 16 = 36
  // bytes, which is 48 Base64 characters.
  return security::base64_encode(*nonce + *sealed);
}

// `fault` is set ahead of each stage and to None only at the end, so an early return leaves the
// stage that failed.
Result<std::string> decrypt_password(platform::CredentialStore& store, std::string_view stored,
                                     DecryptFault* fault) {
  set(fault, DecryptFault::Key);
  auto key = load_master_key(store);
  if (!key) return std::move(key).take_error();
  auto cipher = security::Aes256Gcm::create(*key);
  if (!cipher) return Err("cipher init failed: ", cipher.failure());

  set(fault, DecryptFault::Text);
  auto decoded = security::base64_decode_strict(stored);
  if (!decoded) return Err("password b64 decode failed: ", decoded.failure());
  const std::string& raw = *decoded;
  // Without this check the second substr below would start past the end and throw.
  if (raw.size() < security::kGcmNonceSize) return Err("encrypted password too short");
  auto plain = cipher->open(std::string_view(raw).substr(0, security::kGcmNonceSize),
                            std::string_view(raw).substr(security::kGcmNonceSize));
  if (!plain) return Err("decrypt failed: ", plain.failure());
  // The error gives only the position of the bad byte, and the decrypted text is wiped before
  // returning.
  if (auto bad = invalid_utf8_at(*plain)) {
    security::wipe(*plain);
    return Err("utf8 failed: invalid utf-8 sequence at byte " + std::to_string(*bad));
  }
  set(fault, DecryptFault::None);
  return std::move(*plain);
}

Result<std::string> encrypt_password(std::string_view password) {
  return encrypt_password(platform::system_credential_store(), password);
}

Result<std::string> decrypt_password(std::string_view stored, DecryptFault* fault) {
  return decrypt_password(platform::system_credential_store(), stored, fault);
}

}  // namespace vantaro::db
