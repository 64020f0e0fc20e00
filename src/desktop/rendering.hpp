// The web view's rendering path. WebKit's default path hands its frames to
// the window as GPU buffers; without a usable GPU render node (a VM, a
// container, a virtual display) it draws those buffers in software, which
// makes the first paint several times slower and the web process about
// 100 MiB larger. There the host asks WebKit for the path that needs no
// GPU, through WEBKIT_DISABLE_DMABUF_RENDERER=1, which WebKit's processes
// inherit. A value the user gave that variable is always kept; where a
// render node is usable nothing changes.
#pragma once

#include <string>

namespace vantaro::desktop {

// Points the choice at another folder of render nodes; a test executable
// calls it before run_app, the product never does.
void set_render_node_directory(const std::string& directory);

// Makes the choice. Call before any other thread exists (it may write the
// environment) and before WebKit starts.
void choose_rendering_path();

}  // namespace vantaro::desktop
