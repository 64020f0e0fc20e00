#include <gtest/gtest.h>

#include <string>

#include "security/aes_gcm.hpp"

namespace {

using namespace vantaro::security;

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// The published GCM test cases 13 and 14 (256-bit zero key, zero
// 96-bit IV), so the sealed layout is the standard one.
TEST(Aes256Gcm, MatchesTheStandardTestVectors) {
  auto cipher = Aes256Gcm::create(AesKey(std::string(32, '\0')));
  ASSERT_TRUE(cipher) << cipher.error();
  const std::string nonce(12, '\0');

  auto empty = cipher->seal(nonce, "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(hex(*empty), "530f8afbc74536b9a963b4f1c4cb738b");

  auto block = cipher->seal(nonce, std::string(16, '\0'));
  ASSERT_TRUE(block);
  EXPECT_EQ(hex(*block), "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");

  auto opened = cipher->open(nonce, *block);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, std::string(16, '\0'));
}

TEST(Aes256Gcm, OpeningFailsWithTheSingleWordOnAnyAlteration) {
  auto cipher = Aes256Gcm::create(AesKey(std::string(32, '\x07')));
  ASSERT_TRUE(cipher);
  const std::string nonce(12, '\x01');
  auto sealed = cipher->seal(nonce, "secret text");
  ASSERT_TRUE(sealed);

  for (std::size_t i = 0; i < sealed->size(); ++i) {
    std::string altered = *sealed;
    altered[i] = static_cast<char>(altered[i] ^ 0x01);
    auto r = cipher->open(nonce, altered);
    ASSERT_FALSE(r) << "byte " << i;
    EXPECT_EQ(r.error(), "Error");
  }
  std::string other_nonce = nonce;
  other_nonce[0] = '\x02';
  EXPECT_FALSE(cipher->open(other_nonce, *sealed));
  EXPECT_FALSE(cipher->open(nonce, sealed->substr(0, 15)));  // shorter than a tag
  auto other_key = Aes256Gcm::create(AesKey(std::string(32, '\x08')));
  ASSERT_TRUE(other_key);
  EXPECT_FALSE(other_key->open(nonce, *sealed));
}

}  // namespace
