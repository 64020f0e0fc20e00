#include <gtest/gtest.h>

#include "security/registrable_domain.hpp"
#include "security/security_cases.hpp"

namespace {

using namespace vantaro::security;
namespace cases = vantaro::security::test;

TEST(RegistrableDomain, TableCases) {
  for (const auto& c : cases::registrable_domain_cases()) {
    EXPECT_EQ(registrable_domain(c.input), c.expected) << c.name;
  }
}

TEST(RegistrableDomain, SenderDomainTableCases) {
  for (const auto& c : cases::sender_domain_cases()) {
    EXPECT_EQ(sender_domain_of(c.input), c.expected) << c.name;
  }
}

}  // namespace
