// Names of the platform operations the page can ask the host for. The
// page's capability decides which of them it may call; every other name is
// refused.
#pragma once

namespace vantaro::desktop::op {

inline constexpr const char* minimize = "window.minimize";
inline constexpr const char* maximize = "window.maximize";
inline constexpr const char* toggle_maximize = "window.toggleMaximize";
inline constexpr const char* unmaximize = "window.unmaximize";
inline constexpr const char* close = "window.close";
inline constexpr const char* start_dragging = "window.startDragging";
inline constexpr const char* listen = "event.listen";
inline constexpr const char* unlisten = "event.unlisten";
inline constexpr const char* emit = "event.emit";
inline constexpr const char* emit_to = "event.emitTo";
inline constexpr const char* open_dialog = "dialog.open";
inline constexpr const char* save_dialog = "dialog.save";
inline constexpr const char* message_dialog = "dialog.message";
inline constexpr const char* read_text_file = "fs.readTextFile";
inline constexpr const char* write_text_file = "fs.writeTextFile";

}  // namespace vantaro::desktop::op
