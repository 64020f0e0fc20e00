// Which network addresses a fetch made on behalf of a message may connect
// to. Remote content named by a message must never reach this machine, the
// local network or any other address that is not on the public internet:
// such a request could probe or act on services that trust their network.
//
// Refused: 0/8, 10/8, 100.64/10, 127/8, 169.254/16, 172.16/12, 192.0.0/24,
// 192.168/16, 198.18/15, 224/4, 240/4, ::, ::1, fc00::/7, fe80::/10 and
// ff00::/8. IPv6 forms that carry an IPv4 address (IPv4-mapped
// ::ffff:0:0/96, IPv4-compatible ::/96, NAT64 64:ff9b::/96 and
// 64:ff9b:1::/48, 6to4 2002::/16) are judged by the IPv4 address inside.
//
// The product always uses the public-only policy. The test driver may
// admit a few loopback addresses by name, so tests can serve images from
// this machine; an address it does not list is refused as in the product.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vantaro::platform {

class AddressPolicy {
 public:
  // Public addresses only.
  AddressPolicy() = default;

  // Public addresses, and the loopback addresses of the comma-separated
  // list (IPv4 or IPv6 literals; blanks around an entry are ignored).
  // Entries that are not loopback address literals admit nothing.
  static AddressPolicy admitting_loopback(std::string_view list);

  // The connect address as the socket layer gives it (AF_INET or
  // AF_INET6); any other family is refused.
  bool allows(const sockaddr* address, socklen_t length) const;

  // The same judgement of an address literal ("10.0.0.1", "fc00::1");
  // false for a text that is not one.
  bool allows_text(std::string_view address) const;

  // True when the address is on the public internet by the table above.
  static bool is_public_ipv4(const std::array<std::uint8_t, 4>& a);
  static bool is_public_ipv6(const std::array<std::uint8_t, 16>& a);

 private:
  bool admitted(const std::array<std::uint8_t, 16>& a) const;
  bool allows_ipv4(const std::array<std::uint8_t, 4>& a) const;
  bool allows_ipv6(const std::array<std::uint8_t, 16>& a) const;

  // Admitted loopback addresses, IPv4 ones in their IPv4-mapped form.
  std::vector<std::array<std::uint8_t, 16>> admitted_;
};

}  // namespace vantaro::platform
