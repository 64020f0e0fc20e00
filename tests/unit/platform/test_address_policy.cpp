// The address policy of remote-image fetches, judged on address literals
// and socket addresses alone (no connection is made).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

#include "platform/address_policy.hpp"

namespace vantaro::platform {
namespace {

// An address and the verdict it must get. The verdict depends on the policy under test: the first
// table is for the default policy, the one further down for a policy that admits some loopback
// addresses.
struct Case {
  // Passed on as text, so it may also be something that is not an address, such as a host name or
  // an empty string, which must be refused.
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
  // A policy built without arguments admits no loopback address at all.
  const AddressPolicy policy;
  for (const Case& c : kPublicOnly) {
    EXPECT_EQ(policy.allows_text(c.address), c.allowed) << c.address;
  }
}

// Each special-purpose range that is not globally reachable: its first and
// last address are refused, the addresses just outside it pass (where they
// are public themselves; "" where a neighbour lies in another refused range).
struct Range {
  const char* name;
  const char* first;
  // Inclusive: this address still belongs to the range and must be refused.
  const char* last;
  // Also empty where no such address exists, as before 0.0.0.0.
  const char* before;
  const char* after;
};

// The edges follow from the prefix length. A /12 at 172.16 fixes the upper four bits of the second
// byte, so that byte runs from 16 to 31; a /10 at 100.64 lets it run from 64 to 127. In the same
// way fc00::/7 ends in fdff and fe80::/10 in febf.
const Range kSpecialPurpose[] = {
    {"this network", "0.0.0.0", "0.255.255.255", "", "1.0.0.0"},
    {"private 10/8", "10.0.0.0", "10.255.255.255", "9.255.255.255", "11.0.0.0"},
    {"shared address space", "100.64.0.0", "100.127.255.255", "100.63.255.255", "100.128.0.0"},
    {"loopback", "127.0.0.0", "127.255.255.255", "126.255.255.255", "128.0.0.0"},
    {"link local", "169.254.0.0", "169.254.255.255", "169.253.255.255", "169.255.0.0"},
    {"private 172.16/12", "172.16.0.0", "172.31.255.255", "172.15.255.255", "172.32.0.0"},
    {"IETF protocol assignments", "192.0.0.0", "192.0.0.255", "191.255.255.255", "192.0.1.0"},
    {"documentation 1", "192.0.2.0", "192.0.2.255", "192.0.1.255", "192.0.3.0"},
    {"private 192.168/16", "192.168.0.0", "192.168.255.255", "192.167.255.255", "192.169.0.0"},
    {"benchmarking", "198.18.0.0", "198.19.255.255", "198.17.255.255", "198.20.0.0"},
    {"documentation 2", "198.51.100.0", "198.51.100.255", "198.51.99.255", "198.51.101.0"},
    {"documentation 3", "203.0.113.0", "203.0.113.255", "203.0.112.255", "203.0.114.0"},
    {"reserved and broadcast", "240.0.0.0", "255.255.255.255", "", ""},
    {"IPv6 unspecified and loopback", "::", "::1", "", ""},
    {"IPv6 discard-only", "100::", "100::ffff:ffff:ffff:ffff", "ff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "100:0:0:1::"},
    {"IPv6 IETF protocol assignments", "2001::", "2001:1ff:ffff:ffff:ffff:ffff:ffff:ffff",
     "2000:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "2001:200::"},
    {"IPv6 documentation", "2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff",
     "2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", "2001:db9::"},
    {"IPv6 unique local", "fc00::", "fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
     "fe00::"},
    {"IPv6 link local", "fe80::", "febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
     "fec0::"},
};

TEST(AddressPolicy, RefusesEverySpecialPurposeRangeNotGloballyReachable) {
  const AddressPolicy policy;
  for (const Range& r : kSpecialPurpose) {
    EXPECT_FALSE(policy.allows_text(r.first)) << r.name << ": " << r.first;
    EXPECT_FALSE(policy.allows_text(r.last)) << r.name << ": " << r.last;
    for (const char* neighbour : {r.before, r.after}) {
      // An empty string must be skipped here, since the policy refuses it as text that is no
      // address and the expectation would fail.
      if (*neighbour != '\0') EXPECT_TRUE(policy.allows_text(neighbour)) << r.name << ": " << neighbour;
    }
    // The same range reached through an IPv4-mapped IPv6 address.
    const std::string first(r.first);
    // A dot marks an IPv4 range. The IPv6 ranges are written with colons alone, and putting the
    // prefix before them would not give a valid address.
    if (first.find('.') != std::string::npos) {
      EXPECT_FALSE(policy.allows_text("::ffff:" + first)) << r.name << " mapped";
    }
  }
}

TEST(AddressPolicy, AdmitsOnlyTheListedLoopbackAddresses) {
  // Spaces around an entry are ignored, and empty or unreadable entries are passed over without
  // spoiling the valid ones beside them.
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
  // inet_pton stores the address in network byte order, as the socket structure needs it, so no
  // conversion follows.
  inet_pton(AF_INET, "127.0.0.5", &v4.sin_addr);
  EXPECT_TRUE(policy.allows(reinterpret_cast<sockaddr*>(&v4), sizeof v4));
  inet_pton(AF_INET, "169.254.169.254", &v4.sin_addr);
  EXPECT_FALSE(policy.allows(reinterpret_cast<sockaddr*>(&v4), sizeof v4));
  // A truncated address is refused rather than read past its end.
  inet_pton(AF_INET, "8.8.8.8", &v4.sin_addr);
  // Four bytes cover just the family and the port. The address is a public one, so the length
  // alone can be the reason for the refusal.
  EXPECT_FALSE(policy.allows(reinterpret_cast<sockaddr*>(&v4), 4));

  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "::ffff:127.0.0.5", &v6.sin6_addr);
  // The mapped form must match the listed IPv4 address here as well, since an IPv6 socket may
  // present an IPv4 peer this way.
  EXPECT_TRUE(policy.allows(reinterpret_cast<sockaddr*>(&v6), sizeof v6));
  inet_pton(AF_INET6, "fe80::1", &v6.sin6_addr);
  EXPECT_FALSE(policy.allows(reinterpret_cast<sockaddr*>(&v6), sizeof v6));

  // The generic structure is enough, because the family alone must lead to the refusal.
  sockaddr other{};
  other.sa_family = AF_UNIX;
  EXPECT_FALSE(policy.allows(&other, sizeof other));
}

}  // namespace
}  // namespace vantaro::platform
