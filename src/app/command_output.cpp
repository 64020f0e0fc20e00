/*
 * Writes bytes as JSON numbers from a table of decimal strings built on the first call.
 */
#include "app/command_output.hpp"

#include <array>
#include <cstddef>

namespace vantaro {

std::string byte_array_json(std::string_view bytes) {
  static const std::array<std::string, 256> numbers = [] {
    std::array<std::string, 256> n;
    for (int i = 0; i < 256; ++i) n[static_cast<std::size_t>(i)] = std::to_string(i);
    return n;
  }();
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out.push_back('[');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(',');
    // Where `char` is signed, byte 255 reads as -1; the cast makes it index 255.
    out += numbers[static_cast<unsigned char>(bytes[i])];
  }
  out.push_back(']');
  return out;
}

}  // namespace vantaro
