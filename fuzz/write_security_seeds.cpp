// Writes the inputs of the security table tests as seed files for the
// security fuzz target: write_security_seeds <directory>. A seed holds the
// From value, subject, HTML body, plain-text body and raw source, split by
// NUL bytes; the helpers' cases fill the fields they take.
#include <iostream>
#include <string>

#include "mime/unsubscribe_cases.hpp"
#include "security/security_cases.hpp"
#include "seed_files.hpp"

namespace {

std::string fields(const std::string& from, const std::string& subject, const std::string& html,
                   const std::string& text, const std::string& raw) {
  const std::string nul(1, '\0');
  return from + nul + subject + nul + html + nul + text + nul + raw;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_security_seeds <directory>\n";
    return 2;
  }
  using vantaro::fuzz::write_seed;
  namespace s = vantaro::security::test;
  namespace h = vantaro::helpers::test;
  const std::string dir = argv[1];
  bool ok = true;
  for (const auto& c : s::scorer_cases())
    ok &= write_seed(dir, std::string("scorer_") + c.name,
                     fields(c.from, c.subject, c.html, c.text, c.raw));
  for (const auto& c : s::registrable_domain_cases())
    ok &= write_seed(dir, std::string("domain_") + c.name, c.input);
  for (const auto& c : s::sender_domain_cases())
    ok &= write_seed(dir, std::string("sender_") + c.name, c.input);
  for (const auto& c : s::spam_score_cases())
    ok &= write_seed(dir, std::string("spam_") + c.name, fields("", "", "", "", c.raw));
  for (const auto& c : h::unsubscribe_cases())
    ok &= write_seed(dir, std::string("unsubscribe_") + c.name, fields("", "", c.html, c.text, ""));
  return ok ? 0 : 1;
}
