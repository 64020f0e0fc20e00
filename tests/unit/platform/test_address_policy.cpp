// The address policy of remote-image fetches, judged on address literals
// and socket addresses alone (no connection is made).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

#include "platform/address_policy.hpp"

namespace vantaro::platform {
namespace {

struct Case {
  const char* address;
  bool allowed;
};

// One address from inside and at the edges of every refused class, and
// public neighbours that must pass.
const Case kPublicOnly[] = {
    {"0.0.0.0", false},          {"0.255.255.255", false},     {"10.0.0.1", false},
    {"10.255.255.255", false},   {"100.64.0.1", false},        {"100.127.255.255", false},
    {"100.63.255.255", true},    {"100.128.0.0", true},        {"127.0.0.1", false},
    {"127.255.255.254", false},  {"169.254.169.254", false},   {"169.253.0.1", true},
    {"172.16.0.1", false},       {"172.31.255.255", false},    {"172.15.255.255", true},
    {"172.32.0.0", true},        {"192.0.0.1", false},         {"192.0.0.255", false},
    {"192.0.1.0", true},         {"192.168.1.1", false},       {"198.18.0.1", false},
    {"198.19.255.255", false},   {"198.17.255.255", true},     {"198.20.0.0", true},
    {"224.0.0.1", false},        {"239.255.255.255", false},   {"240.0.0.1", false},
    {"255.255.255.255", false},  {"8.8.8.8", true},            {"93.184.216.34", true},
    {"223.255.255.255", true},
    // IPv6 classes of their own.
    {"::", false},               {"::1", false},               {"fc00::1", false},
    {"fdff:ffff::1", false},     {"fe80::1", false},           {"febf::1", false},
    {"fec0::1", true},           {"ff02::1", false},           {"2001:4860:4860::8888", true},
    {"2606:4700::1111", true},
    // IPv4 inside IPv6: mapped, compatible, NAT64 (well-known and local-use), 6to4.
    {"::ffff:127.0.0.1", false}, {"::ffff:10.1.2.3", false},   {"::ffff:8.8.8.8", true},
    {"::127.0.0.1", false},      {"::10.0.0.1", false},        {"::8.8.8.8", true},
    {"64:ff9b::7f00:1", false},  {"64:ff9b::a9fe:a9fe", false}, {"64:ff9b::808:808", true},
    {"64:ff9b:1:7f00:0:100::", false},                          // /48 layout: 127.0.0.1
    {"64:ff9b:1::a00:1", false},                                // /96 layout: 10.0.0.1
    {"64:ff9b:1:808:8:800:808:808", true},                          // 8.8.8.8 in both layouts
    {"2002:7f00:1::1", false},   {"2002:c0a8:101::", false},   {"2002:808:808::1", true},
    // Not an address literal at all.
    {"localhost", false},        {"2130706433", false},        {"", false},
};

TEST(AddressPolicy, PublicOnlyRefusesEveryNonPublicClass) {
  const AddressPolicy policy;
  for (const Case& c : kPublicOnly) {
    EXPECT_EQ(policy.allows_text(c.address), c.allowed) << c.address;
  }
}

TEST(AddressPolicy, AdmitsOnlyTheListedLoopbackAddresses) {
  const auto policy = AddressPolicy::admitting_loopback(" 127.0.0.5 ,::1,10.0.0.1,bogus,,");
  const Case cases[] = {
      {"127.0.0.5", true},        {"::ffff:127.0.0.5", true},  {"::1", true},
      {"127.0.0.1", false},       {"127.0.0.6", false},        {"::ffff:127.0.0.1", false},
      // A listed address outside loopback admits nothing.
      {"10.0.0.1", false},        {"8.8.8.8", true},
  };
  for (const Case& c : cases) EXPECT_EQ(policy.allows_text(c.address), c.allowed) << c.address;
}

TEST(AddressPolicy, JudgesSocketAddressesOfBothFamilies) {
  const auto policy = AddressPolicy::admitting_loopback("127.0.0.5");
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.5", &v4.sin_addr);
  EXPECT_TRUE(policy.allows(reinterpret_cast<sockaddr*>(&v4), sizeof v4));
  inet_pton(AF_INET, "169.254.169.254", &v4.sin_addr);
  EXPECT_FALSE(policy.allows(reinterpret_cast<sockaddr*>(&v4), sizeof v4));
  // A truncated address is refused rather than read past its end.
  inet_pton(AF_INET, "8.8.8.8", &v4.sin_addr);
  EXPECT_FALSE(policy.allows(reinterpret_cast<sockaddr*>(&v4), 4));

  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "::ffff:127.0.0.5", &v6.sin6_addr);
  EXPECT_TRUE(policy.allows(reinterpret_cast<sockaddr*>(&v6), sizeof v6));
  inet_pton(AF_INET6, "fe80::1", &v6.sin6_addr);
  EXPECT_FALSE(policy.allows(reinterpret_cast<sockaddr*>(&v6), sizeof v6));

  sockaddr other{};
  other.sa_family = AF_UNIX;
  EXPECT_FALSE(policy.allows(&other, sizeof other));
}

}  // namespace
}  // namespace vantaro::platform
