#include "platform/address_policy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vantaro::platform {

namespace {

using V4 = std::array<std::uint8_t, 4>;
using V6 = std::array<std::uint8_t, 16>;

// True when the first `bits` bits of `a` equal those of `prefix` (which
// holds at least bits / 8 rounded up bytes).
bool in_prefix(const std::uint8_t* a, const std::uint8_t* prefix, unsigned bits) {
  for (unsigned i = 0; bits > 0; ++i) {
    const unsigned take = bits >= 8 ? 8 : bits;
    const auto mask = static_cast<std::uint8_t>(0xFF00u >> take);
    if ((a[i] & mask) != (prefix[i] & mask)) return false;
    bits -= take;
  }
  return true;
}

// A prefix of up to 16 bytes and its length in bits.
struct Prefix {
  V6 bytes;
  unsigned bits;
};

template <std::size_t N>
bool in_prefix(const std::array<std::uint8_t, N>& a, const Prefix& p) {
  return in_prefix(a.data(), p.bytes.data(), p.bits);
}

const Prefix kMapped{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 96};
const Prefix kCompatible{{}, 96};
const Prefix kNat64{{0x00, 0x64, 0xFF, 0x9B}, 96};
const Prefix kNat64Local{{0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01}, 48};
const Prefix k6to4{{0x20, 0x02}, 16};
const Prefix kUniqueLocal{{0xFC}, 7};
const Prefix kLinkLocal{{0xFE, 0x80}, 10};
const Prefix kMulticast{{0xFF}, 8};
// Special-purpose IPv6 ranges that are not globally reachable: discard-only,
// the IETF protocol assignments (Teredo, benchmarking and ORCHID inside it)
// and documentation.
const Prefix kDiscardOnly{{0x01, 0x00}, 64};
const Prefix kIetfProtocol{{0x20, 0x01, 0x00, 0x00}, 23};
const Prefix kDocumentation6{{0x20, 0x01, 0x0D, 0xB8}, 32};

V4 v4_at(const V6& a, std::size_t offset) {
  return V4{a[offset], a[offset + 1], a[offset + 2], a[offset + 3]};
}

V6 mapped(const V4& a) {
  V6 out{};
  out[10] = out[11] = 0xFF;
  std::copy(a.begin(), a.end(), out.begin() + 12);
  return out;
}

bool is_loopback(const V6& a) {
  if (in_prefix(a, kMapped)) return a[12] == 127;
  V6 one{};
  one[15] = 1;
  return a == one;
}

bool parse_address(std::string_view text, V6& out) {
  const std::string s(text);
  in_addr v4{};
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    V4 a;
    std::memcpy(a.data(), &v4, 4);
    out = mapped(a);
    return true;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
    std::memcpy(out.data(), &v6, 16);
    return true;
  }
  return false;
}

}  // namespace

// Every special-purpose IPv4 range that is not globally reachable (this
// network, private use, shared address space, loopback, link local, IETF
// protocol assignments, the three documentation ranges, benchmarking,
// reserved and broadcast), and multicast.
bool AddressPolicy::is_public_ipv4(const V4& a) {
  static const Prefix refused[] = {
      {{0}, 8},           {{10}, 8},           {{100, 64}, 10},      {{127}, 8},
      {{169, 254}, 16},   {{172, 16}, 12},     {{192, 0, 0}, 24},    {{192, 0, 2}, 24},
      {{192, 168}, 16},   {{198, 18}, 15},     {{198, 51, 100}, 24}, {{203, 0, 113}, 24},
      {{224}, 4},         {{240}, 4},
  };
  for (const Prefix& r : refused) {
    if (in_prefix(a, r)) return false;
  }
  return true;
}

bool AddressPolicy::is_public_ipv6(const V6& a) {
  // Forms that carry an IPv4 address are judged by it. The IPv4-compatible
  // range ::/96 holds :: and ::1 too, which it refuses as 0.0.0.0/8.
  if (in_prefix(a, kMapped) || in_prefix(a, kCompatible) || in_prefix(a, kNat64)) {
    return is_public_ipv4(v4_at(a, 12));
  }
  if (in_prefix(a, kNat64Local)) {
    // Local-use NAT64: the address sits after the prefix in the /48
    // layout (bytes 6, 7, 9, 10) or at the end in the /96 one; both
    // readings must be public.
    const V4 split{a[6], a[7], a[9], a[10]};
    return is_public_ipv4(split) && is_public_ipv4(v4_at(a, 12));
  }
  if (in_prefix(a, k6to4)) return is_public_ipv4(v4_at(a, 2));
  for (const Prefix* refused : {&kUniqueLocal, &kLinkLocal, &kMulticast, &kDiscardOnly, &kIetfProtocol, &kDocumentation6}) {
    if (in_prefix(a, *refused)) return false;
  }
  return true;
}

AddressPolicy AddressPolicy::admitting_loopback(std::string_view list) {
  AddressPolicy policy;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view entry = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    V6 a;
    if (parse_address(entry, a) && is_loopback(a)) policy.admitted_.push_back(a);
  }
  return policy;
}

bool AddressPolicy::admitted(const V6& a) const {
  return std::find(admitted_.begin(), admitted_.end(), a) != admitted_.end();
}

bool AddressPolicy::allows_ipv4(const V4& a) const {
  return admitted(mapped(a)) || is_public_ipv4(a);
}

bool AddressPolicy::allows_ipv6(const V6& a) const {
  return admitted(a) || is_public_ipv6(a);
}

bool AddressPolicy::allows(const sockaddr* address, socklen_t length) const {
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in in;
    std::memcpy(&in, address, sizeof in);
    V4 a;
    std::memcpy(a.data(), &in.sin_addr, 4);
    return allows_ipv4(a);
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 in6;
    std::memcpy(&in6, address, sizeof in6);
    V6 a;
    std::memcpy(a.data(), &in6.sin6_addr, 16);
    return allows_ipv6(a);
  }
  return false;
}

bool AddressPolicy::allows_text(std::string_view address) const {
  V6 a;
  if (!parse_address(address, a)) return false;
  return allows_ipv6(a);
}

}  // namespace vantaro::platform
