#include <gtest/gtest.h>

#include <string>

#include "security/base64.hpp"

namespace {

using vantaro::security::base64_decode_strict;
using vantaro::security::base64_encode;

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00\x3e\x3f", 5), "//4APj8="},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(base64_encode(bytes), text);
    auto back = base64_decode_strict(text);
    ASSERT_TRUE(back) << text << ": " << back.error();
    EXPECT_EQ(*back, bytes) << text;
  }
}

TEST(Base64, DecoderAcceptsOnlyWhatTheEncoderWrites) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"Zg", "invalid length 2 (not a multiple of 4)"},     // padding left out
      {"Zg=", "invalid length 3 (not a multiple of 4)"},
      {"Zm9v\n", "invalid length 5 (not a multiple of 4)"},  // trailing line feed
      {"Zm9\n", "invalid character at offset 3"},
      {" Zm9vYg=", "invalid character at offset 0"},
      {"Zm 9", "invalid character at offset 2"},
      {"Zm9\t", "invalid character at offset 3"},
      {"Zm9v-_==", "invalid character at offset 4"},         // URL-safe alphabet
      {"Zh==", "non-zero trailing bits at offset 1"},
      {"Zm9=", "non-zero trailing bits at offset 2"},
      {"Z===", "invalid padding at offset 1"},
      {"====", "invalid padding at offset 0"},
      {"Zg==Zg==", "invalid padding at offset 2"},
      {"Z=g=", "invalid padding at offset 1"},
  };
  for (const auto& c : cases) {
    auto r = base64_decode_strict(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

}  // namespace
