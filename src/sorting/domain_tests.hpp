// The address and domain pieces that the re-sorts, the block rule and the
// classification report share; each applies its own trimming and lowering
// around them.
#pragma once

#include <string_view>

namespace vantaro::sorting {

// The text after the first "@" up to the next "@" (or the end); empty when
// there is no "@".
inline std::string_view domain_piece(std::string_view address) {
  const auto at = address.find('@');
  if (at == std::string_view::npos) return {};
  const auto rest = address.substr(at + 1);
  return rest.substr(0, rest.find('@'));
}

// True when `domain` is `base` or ends with a dot followed by `base` (a
// subdomain); bytes compared as they are.
inline bool is_domain_or_subdomain(std::string_view domain, std::string_view base) {
  if (domain == base) return true;
  return domain.size() > base.size() && domain.ends_with(base) &&
         domain[domain.size() - base.size() - 1] == '.';
}

}  // namespace vantaro::sorting
