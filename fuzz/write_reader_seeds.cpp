// Writes the texts of the JSON reader's table tests as seed files for its
// fuzz target: write_reader_seeds <directory>.
#include <iostream>
#include <string>

#include "reader_cases.hpp"
#include "seed_files.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_reader_seeds <directory>\n";
    return 2;
  }
  bool ok = true;
  int n = 0;
  for (const auto& c : vantaro::reader_cases::syntax_cases()) {
    ok &= vantaro::fuzz::write_seed(argv[1], "case" + std::to_string(n++), c.text);
  }
  return ok ? 0 : 1;
}
