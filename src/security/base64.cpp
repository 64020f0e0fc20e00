/*
 * Converts between bytes and Base64 text. Both directions rest on one alphabet string, from which
 * the reverse table is built at compile time, so they cannot disagree. Encoding takes three bytes
 * at a time and pads what is left; decoding collects six bits per character and stops at the first
 * fault without returning partial output.
 */
#include "security/base64.hpp"

#include <array>
#include <cstdint>

namespace vantaro::security {

namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int kInvalid = -1;

constexpr std::array<int, 256> make_reverse() {
  std::array<int, 256> table{};
  for (int& v : table) v = kInvalid;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr std::array<int, 256> kReverse = make_reverse();

std::string at(std::size_t pos) { return " at offset " + std::to_string(pos); }

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended over its
  // neighbours in n.
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out.push_back(kAlphabet[n >> 18 & 63]);
    out.push_back(kAlphabet[n >> 12 & 63]);
    out.push_back(kAlphabet[n >> 6 & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The missing bytes count as zero: 0x4D alone splits into 19 and 16, which gives "TQ==".
    std::uint32_t n = byte(i) << 16;
    out.push_back(kAlphabet[n >> 18 & 63]);
    out.push_back(kAlphabet[n >> 12 & 63]);
    out.append("==");
  } else if (rest == 2) {
    std::uint32_t n = byte(i) << 16 | byte(i + 1) << 8;
    out.push_back(kAlphabet[n >> 18 & 63]);
    out.push_back(kAlphabet[n >> 12 & 63]);
    out.push_back(kAlphabet[n >> 6 & 63]);
    out.push_back('=');
  }
  return out;
}

Result<std::string> base64_decode_strict(std::string_view text) {
  if (text.size() % 4 != 0) {
    return Err("invalid length " + std::to_string(text.size()) + " (not a multiple of 4)");
  }
  // Padding: only the last one or two characters may be "=".
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_len = text.size() - pad;

  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_len; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int v = kReverse[c];
    if (v == kInvalid) {
      if (c == '=') return Err("invalid padding" + at(i));
      return Err("invalid character" + at(i));
    }
    // Bits already written out stay in acc and drop off its top; only the lowest `bits` bits are
    // still pending, at most 12 here.
    acc = acc << 6 | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(acc >> bits & 0xFF));
    }
  }
  // One "=" leaves 2 unused bits, two leave 4; they must be zero, so that
  // every byte string has exactly one accepted text.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    // "TR==" ends up here: R is 17, its low four bits are 0001, and the error names offset 1, the
    // last character before the padding.
    return Err("non-zero trailing bits" + at(data_len - 1));
  }
  return out;
}

}  // namespace vantaro::security
