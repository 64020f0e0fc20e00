// Which folders of DRM devices offer a usable render node. /dev/null
// stands in for a device the process can open read-write.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/render_nodes.hpp"

namespace vantaro::platform {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* what;
  // Gets a new, empty folder of its own, so a case lays out only the entries it is about.
  std::function<void(const fs::path&)> make;  // fills the folder
  bool usable;
};

// A link is used because creating a real device node needs special rights. The check therefore has
// to follow links to see the character device behind them.
void device(const fs::path& link) { fs::create_symlink("/dev/null", link); }

TEST(RenderNodes, OnlyARenderNodeThatOpensReadWriteCounts) {
  const std::vector<Case> cases = {
      {"an empty folder", [](const fs::path&) {}, false},
      {"a render node", [](const fs::path& d) { device(d / "renderD128"); }, true},
      {"only a primary node", [](const fs::path& d) { device(d / "card0"); }, false},
      {"a regular file named like a render node",
       [](const fs::path& d) { std::ofstream(d / "renderD128") << "x"; }, false},
      {"a folder named like a render node",
       [](const fs::path& d) { fs::create_directory(d / "renderD128"); }, false},
      {"a link to nothing", [](const fs::path& d) { fs::create_symlink(d / "gone", d / "renderD128"); },
       false},
      {"an unusable node before a usable one",
       [](const fs::path& d) {
         // A plain file under a matching name must not end the search, or the usable node beside
         // it would be missed.
         std::ofstream(d / "renderD128") << "x";
         device(d / "renderD129");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // mkdtemp writes the final name over the Xs, so it needs a writable array, and one filled anew
    // for each case.
    char tmpl[] = "/tmp/vantaro-dri-test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    c.make(dir);
    EXPECT_EQ(usable_render_node_present(dir.string()), c.usable);
    fs::remove_all(dir);
  }
}

// A folder that does not exist counts as one without nodes; it must give false, not an exception.
TEST(RenderNodes, AMissingFolderHoldsNone) {
  EXPECT_FALSE(usable_render_node_present("/nonexistent/vantaro-dri"));
}

}  // namespace
}  // namespace vantaro::platform
