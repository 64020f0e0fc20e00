// GPU render nodes: whether this machine offers the process a GPU it can
// render with. A render node is a character device named renderD* in the
// DRM device folder; it is usable when the process can open it for
// reading and writing (a VM, a container or a virtual display often has
// none, or one the user has no right to).
#pragma once

#include <string>

namespace vantaro::platform {

// Where the system keeps its DRM devices.
inline constexpr const char* kRenderNodeDirectory = "/dev/dri";

// True when `directory` holds a renderD* character device that this
// process can open read-write. A missing or unreadable folder holds none.
bool usable_render_node_present(const std::string& directory = kRenderNodeDirectory);

}  // namespace vantaro::platform
