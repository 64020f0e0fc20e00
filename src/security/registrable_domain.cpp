#include "security/registrable_domain.hpp"

#include <array>
#include <vector>

#include "helpers/regex.hpp"
#include "helpers/text.hpp"

namespace vantaro::security {

namespace {

// Label pairs under which a registrable domain keeps three labels.
constexpr std::array<std::string_view, 7> kSecondLevelSuffixes = {
    "com.au", "com.br", "com.mx", "co.uk", "co.nz", "co.jp", "co.in"};

constexpr std::array<std::string_view, 4> kPrefixes = {"https://", "http://", "mailto:", "www."};

constexpr std::string_view kStripped = "\"'()<>";

void remove_repeated_prefix(std::string_view& text, std::string_view prefix) {
  while (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
}

void cut_before(std::string_view& text, char c) {
  const std::size_t at = text.find(c);
  if (at != std::string_view::npos) text = text.substr(0, at);
}

}  // namespace

std::string registrable_domain(std::string_view text) {
  std::string_view host = helpers::trim_view(text);
  for (std::string_view prefix : kPrefixes) remove_repeated_prefix(host, prefix);
  cut_before(host, '/');
  cut_before(host, '?');
  cut_before(host, '#');
  const std::size_t first = host.find_first_not_of(kStripped);
  if (first == std::string_view::npos) return {};
  host = host.substr(first, host.find_last_not_of(kStripped) - first + 1);

  const std::string lowered = helpers::unicode_lower(host);
  std::string_view name = lowered;
  const std::size_t at = name.rfind('@');
  if (at != std::string_view::npos) name.remove_prefix(at + 1);
  cut_before(name, ':');

  // The last three non-empty labels, counted from the end.
  std::array<std::string_view, 3> last{};
  std::size_t labels = 0;
  std::size_t end = name.size();
  while (end > 0 && labels < 3) {
    const std::size_t dot = name.rfind('.', end - 1);
    const std::size_t begin = dot == std::string_view::npos ? 0 : dot + 1;
    if (begin < end) last[labels++] = name.substr(begin, end - begin);
    if (dot == std::string_view::npos) break;
    end = dot;
  }
  if (labels < 2) return std::string(name);

  std::string pair = std::string(last[1]) + "." + std::string(last[0]);
  if (labels == 3) {
    for (std::string_view suffix : kSecondLevelSuffixes) {
      if (pair == suffix) return std::string(last[2]) + "." + pair;
    }
  }
  return pair;
}

std::string sender_domain_of(std::string_view from) {
  static const helpers::Regex address("@([A-Za-z0-9.\\-]+\\.[A-Za-z]{2,})");
  const auto match = address.find(from);
  if (!match) return {};
  return registrable_domain(match->group(1));
}

}  // namespace vantaro::security
