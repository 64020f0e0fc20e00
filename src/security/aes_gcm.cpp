/*
 * Seals and opens byte strings with a key the cipher object holds by value, building a new OpenSSL
 * context for each call so that no cipher state carries over. What seal returns is what open
 * takes, but the nonce is in neither: the caller has to keep it and pass the same one to open.
 * When a cipher step fails, the OpenSSL error queue is emptied and the output wiped.
 */
#include "security/aes_gcm.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace vantaro::security {

namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

std::string openssl_error(const char* fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// A context set up for one direction with key and nonce; null on failure.
CtxPtr start(const AesKey& key, std::string_view nonce, bool encrypt) {
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  // OpenSSL gets only a pointer to the nonce and reads 12 bytes from it, so a shorter view has to
  // be refused here.
  if (!ctx || nonce.size() != kGcmNonceSize) return nullptr;
  // The cipher is chosen first because the nonce length is set on it, and the key and nonce are
  // loaded last; -1 keeps the direction.
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonceSize), nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytes(nonce), -1) != 1) {
    return nullptr;
  }
  return ctx;
}

}  // namespace

AesKey::AesKey(std::string_view key_bytes) {
  bytes_.fill(0);
  std::memcpy(bytes_.data(), key_bytes.data(), std::min(key_bytes.size(), bytes_.size()));
}

AesKey::~AesKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

Result<Aes256Gcm> Aes256Gcm::create(const AesKey& key) {
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return Err(openssl_error("cannot allocate a cipher context"));
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nullptr) != 1) {
    return Err(openssl_error("cannot set up AES-256-GCM"));
  }
  return Aes256Gcm(key);
}

Result<std::string> Aes256Gcm::seal(std::string_view nonce, std::string_view plaintext) const {
  CtxPtr ctx = start(key_, nonce, true);
  // A 20-byte plaintext gives 36 bytes: ciphertext in 0 to 19, tag in 20 to 35.
  std::string out(plaintext.size() + kGcmTagSize, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  int tail = 0;
  if (!ctx ||
      EVP_EncryptUpdate(ctx.get(), dst, &len, bytes(plaintext), static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), dst + len, &tail) != 1 ||
      static_cast<std::size_t>(len + tail) != plaintext.size() ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize),
                          dst + plaintext.size()) != 1) {
    ERR_clear_error();
    wipe(out);
    return Err(kCipherError);
  }
  return out;
}

Result<std::string> Aes256Gcm::open(std::string_view nonce, std::string_view sealed) const {
  if (sealed.size() < kGcmTagSize) return Err(kCipherError);
  const std::size_t text_len = sealed.size() - kGcmTagSize;
  std::string tag(sealed.substr(text_len));
  CtxPtr ctx = start(key_, nonce, false);
  std::string out(text_len, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  int tail = 0;
  // The tag has to be set before the final call, which checks it; until that succeeds, out holds
  // unverified plaintext.
  if (!ctx ||
      EVP_DecryptUpdate(ctx.get(), dst, &len, bytes(sealed), static_cast<int>(text_len)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), dst + len, &tail) != 1 ||
      static_cast<std::size_t>(len + tail) != text_len) {
    ERR_clear_error();
    wipe(out);
    return Err(kCipherError);
  }
  return out;
}

Result<std::string> random_bytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
  // goes on from filled.
  while (filled < count) {
    ssize_t got = getrandom(out.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Err(std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return out;
}

void wipe(std::string& buffer) {
  // Cleansing comes first, since clear sets the size to zero and can leave the old bytes in
  // memory.
  if (!buffer.empty()) OPENSSL_cleanse(buffer.data(), buffer.size());
  buffer.clear();
}

}  // namespace vantaro::security
