// Writes the texts of the JSON reader's table tests as seed files for its
// fuzz target: write_reader_seeds <directory>.
#include <fstream>
#include <iostream>
#include <string>

#include "reader_cases.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_reader_seeds <directory>\n";
    return 2;
  }
  int n = 0;
  for (const auto& c : vantaro::reader_cases::syntax_cases()) {
    std::ofstream out(std::string(argv[1]) + "/case" + std::to_string(n++), std::ios::binary);
    out << c.text;
    if (!out) {
      std::cerr << "cannot write a seed\n";
      return 1;
    }
  }
  return 0;
}
