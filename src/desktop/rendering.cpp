/*
 * Sets environment variables that WebKit reads, writing each only where it is absent. A replaced
 * render node folder counts only for later calls of choose_rendering_path.
 */
#include "desktop/rendering.hpp"

#include <cstdlib>

#include "platform/render_nodes.hpp"

namespace vantaro::desktop {

namespace {

constexpr const char* kDisableGpuBuffers = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr const char* kDisableMemoryMonitor = "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR";

// Built on first use, so even a very early setter finds it constructed.
std::string& render_node_directory() {
  static std::string directory = platform::kRenderNodeDirectory;
  return directory;
}

}  // namespace

void set_render_node_directory(const std::string& directory) { render_node_directory() = directory; }

void choose_rendering_path() {
  // An empty value counts as set too: getenv returns null only for an absent variable.
  if (std::getenv(kDisableGpuBuffers) != nullptr) return;  // the user's choice, whatever it says
  if (platform::usable_render_node_present(render_node_directory())) return;
  setenv(kDisableGpuBuffers, "1", 0);
}

void quiet_memory_watch() { setenv(kDisableMemoryMonitor, "1", 0); }

}  // namespace vantaro::desktop
