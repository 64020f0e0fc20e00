// libFuzzer target for the IMAP response reader: arbitrary server bytes,
// fed whole and cut into reads at positions taken from the input itself.
// Besides crashes and sanitizer reports it checks that the cuts change
// nothing: the same responses (or refusals) must come out either way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "imap_client/response.hpp"

namespace {

using vantaro::imap::ParseOutcome;
using vantaro::imap::ResponseReader;
using vantaro::imap::Value;

void render(const Value& v, std::string& out) {
  out += static_cast<char>('0' + static_cast<int>(v.kind));
  out += std::to_string(v.text.size()) + ":" + v.text;
  if (v.is_list()) {
    out += "(";
    for (const Value& item : v.items) render(item, out);
    out += ")";
  }
}

std::string render(const ParseOutcome& p) {
  if (!p.ok) return "ERR";
  const auto& r = p.response;
  std::string out = std::to_string(static_cast<int>(r.kind)) + "|" + r.tag + "|" + r.status + "|" +
                    r.code + "|" + r.text + "|" + r.name + "|" +
                    (r.number ? std::to_string(*r.number) : "-") + "|";
  for (const Value& v : r.values) render(v, out);
  // Exercise the accessors too.
  (void)r.code_name();
  (void)r.code_args();
  return out;
}

std::vector<std::string> read(std::string_view input, const std::vector<std::size_t>& cuts) {
  ResponseReader reader;
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    if (cut <= from || cut >= input.size()) continue;
    reader.feed(input.substr(from, cut - from));
    while (auto p = reader.next()) out.push_back(render(*p));
    from = cut;
  }
  reader.feed(input.substr(from));
  while (auto p = reader.next()) out.push_back(render(*p));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)vantaro::imap::parse_response(input);

  std::vector<std::size_t> cuts;
  std::size_t step = size > 0 ? 1 + data[0] % 7 : 1;
  for (std::size_t at = step; at < size; at += step + (data[at] % 5)) cuts.push_back(at);

  if (read(input, {}) != read(input, cuts)) std::abort();
  return 0;
}
