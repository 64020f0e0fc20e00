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

// WebKit's own process watches the machine's memory for its web processes
// every 5 s, reading /proc/meminfo and the cgroup's files one byte per
// read (some 800 system calls a look), even in a window left alone. The
// host switches that watcher off (WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR=1)
// and leaves memory pressure to each web process's own check, which the
// web context sets to run every few minutes. A value the user gave is
// kept. The same calling rules as choose_rendering_path.
void quiet_memory_watch();

}  // namespace vantaro::desktop
