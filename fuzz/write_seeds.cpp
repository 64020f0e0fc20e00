// Writes the inputs of the response reader's table tests as seed files for
// the fuzz target: write_seeds <directory>.
#include <fstream>
#include <iostream>
#include <string>

#include "response_cases.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_seeds <directory>\n";
    return 2;
  }
  for (const auto& c : vantaro::imap::test::response_cases()) {
    std::ofstream out(std::string(argv[1]) + "/" + c.name, std::ios::binary);
    out << c.input;
    if (!out) {
      std::cerr << "cannot write seed " << c.name << "\n";
      return 1;
    }
  }
  return 0;
}
