// libFuzzer target for the strict JSON reader: arbitrary bytes, read once
// as a whole and once with a tighter nesting bound. Besides crashes and
// sanitizer reports it checks the reader against nlohmann's parser: the
// same texts are accepted (where no nesting bound and no leading byte-order
// mark, which nlohmann skips, and no NUL byte is involved) and they give equal values; a
// refusal names a place inside the text; and the record rules give an
// answer for any tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_reader.hpp"

namespace {

using vantaro::ArgValue;

void check_place(std::string_view text, const std::string& error) {
  const std::string marker = " at line ";
  const std::size_t at = error.rfind(marker);
  if (at == std::string::npos) std::abort();
  unsigned long line = 0, column = 0;
  if (std::sscanf(error.c_str() + at, " at line %lu column %lu", &line, &column) != 2) std::abort();
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (line < 1 || line > lines || column > text.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto ours = vantaro::parse_arg_value(text);
  if (!ours) check_place(text, ours.error());
  const bool bounded = !ours && ours.error().rfind("nesting deeper than", 0) == 0;
  const bool bom = text.substr(0, 3) == "\xEF\xBB\xBF";
  // nlohmann reads a NUL byte as the end of the input; no JSON text holds
  // one anywhere.
  const bool nul = text.find('\0') != std::string_view::npos;
  if (nul && ours) std::abort();

  if (!bounded && !bom && !nul) {
    const auto theirs = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (theirs.is_discarded() == ours.ok()) std::abort();
    if (ours) {
      const std::string dumped = vantaro::to_json(*ours).dump();
      if (nlohmann::json::parse(dumped).dump() != theirs.dump()) std::abort();
    }
  }

  auto tight = vantaro::parse_arg_value(text, 3);
  if (tight && !ours) std::abort();
  if (ours) {
    const vantaro::RecordShape shape{"Probe", {"a", "b", "c"}, true, true};
    (void)vantaro::read_record(*ours, shape, [](std::size_t, const ArgValue& v) -> vantaro::Result<void> {
      if (v.kind == ArgValue::Kind::Object) return vantaro::invalid_type(v, "a leaf", true);
      return vantaro::Ok();
    });
  }
  return 0;
}
