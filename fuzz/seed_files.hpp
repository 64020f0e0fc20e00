// Writing the seed corpus of a fuzz target: one file per table case.
#pragma once

#include <fstream>
#include <iostream>
#include <string>

namespace vantaro::fuzz {

// Writes `bytes` to the file `name` in `dir`; false (with a message) when
// that fails.
inline bool write_seed(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out << bytes;
  if (!out) std::cerr << "cannot write seed " << name << "\n";
  return static_cast<bool>(out);
}

}  // namespace vantaro::fuzz
