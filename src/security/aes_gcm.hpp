// AES-256-GCM with a 96-bit nonce, a 128-bit tag and no associated data,
// over OpenSSL's EVP interface, and the system's random source.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantaro::security {

constexpr std::size_t kAesKeySize = 32;
constexpr std::size_t kGcmNonceSize = 12;
constexpr std::size_t kGcmTagSize = 16;

// The error text of a failed sealing or opening: deliberately a single
// word, so nothing about the key, the data or why a tag did not verify
// leaks through a message.
inline constexpr const char* kCipherError = "Error";

// A 256-bit key, wiped when it goes out of scope.
class AesKey {
 public:
  AesKey() { bytes_.fill(0); }
  explicit AesKey(std::string_view bytes);  // exactly kAesKeySize bytes
  AesKey(const AesKey& other) = default;
  AesKey& operator=(const AesKey& other) = default;
  ~AesKey();

  const unsigned char* data() const { return bytes_.data(); }

 private:
  std::array<unsigned char, kAesKeySize> bytes_;
};

class Aes256Gcm {
 public:
  // Checks that the cipher can be set up with the key; the error is
  // OpenSSL's own text.
  static Result<Aes256Gcm> create(const AesKey& key);

  // Ciphertext followed by the tag; the error is kCipherError.
  Result<std::string> seal(std::string_view nonce, std::string_view plaintext) const;
  // The plaintext when the tag verifies; nothing of an unverified
  // plaintext is returned. The error is kCipherError.
  Result<std::string> open(std::string_view nonce, std::string_view sealed) const;

 private:
  explicit Aes256Gcm(const AesKey& key) : key_(key) {}
  AesKey key_;
};

// `count` bytes from the operating system's random source (getrandom).
Result<std::string> random_bytes(std::size_t count);

// Overwrites a buffer that held secret bytes.
void wipe(std::string& buffer);

}  // namespace vantaro::security
