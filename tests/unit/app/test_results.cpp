// Result writing: compact JSON, keys in the order they were set, string
// escapes, emoji as UTF-8, invalid UTF-8 replaced instead of throwing.
#include <gtest/gtest.h>

#include "app/command_output.hpp"
#include "app/command_table.hpp"
#include "app/dispatcher.hpp"

namespace vantaro {
namespace {

TEST(Results, CompactOrderedWithEscapes) {
  Json j = command_result(true, "say \"hi\"\\ now\nnext \xF0\x9F\x93\xA8");
  j["zeta"] = 1;
  j["alpha"] = Json::array({true, nullptr});
  EXPECT_EQ(dump_json(j),
            "{\"ok\":true,\"message\":\"say \\\"hi\\\"\\\\ now\\nnext \xF0\x9F\x93\xA8\","
            "\"zeta\":1,\"alpha\":[true,null]}");
}

TEST(Results, InvalidUtf8BecomesReplacementCharacter) {
  Json j = command_result(false, std::string("bad \xC3\x28 byte \xFF"));
  std::string out;
  EXPECT_NO_THROW(out = dump_json(j));
  EXPECT_EQ(out, "{\"ok\":false,\"message\":\"bad \xEF\xBF\xBD( byte \xEF\xBF\xBD\"}");
  // The respond step writes it too, resolving.
  bool resolved = false;
  std::string written;
  respond(CommandOutput::of(j), [&](bool r, const std::string& s) { resolved = r; written = s; });
  EXPECT_TRUE(resolved);
  EXPECT_EQ(written, out);
}

}  // namespace
}  // namespace vantaro
