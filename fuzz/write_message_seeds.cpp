// Writes the sources of the message decoding and attachment table tests as
// seed files for the message fuzz target: write_message_seeds <directory>.
#include <iostream>
#include <string>

#include "message_cases.hpp"
#include "seed_files.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_message_seeds <directory>\n";
    return 2;
  }
  using vantaro::fuzz::write_seed;
  namespace c = vantaro::mail::test;
  const std::string dir = argv[1];
  bool ok = true;
  for (const auto& t : c::decode_cases()) ok &= write_seed(dir, std::string("decode_") + t.name, t.source);
  for (const auto& t : c::attachment_cases()) ok &= write_seed(dir, std::string("attach_") + t.name, t.source);
  for (const auto& t : c::listed_field_cases()) ok &= write_seed(dir, std::string("listed_") + t.name, t.header_text);
  ok &= write_seed(dir, "lookup", c::lookup_source());
  return ok ? 0 : 1;
}
