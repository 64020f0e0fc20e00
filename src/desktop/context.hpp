// The application context: everything the host needs to open the program's
// one window, built once at start-up before the window exists. It names the
// program, describes the window "main", carries the page's capability (the
// platform operations the page may call), the embedded files and the icon.
#pragma once

#include <string>
#include <vector>

#include "desktop/embedded_files.hpp"

namespace vantaro::desktop {

struct PackageInfo {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string authors;
};

struct WindowConfig {
  std::string label;
  std::string start_page;  // a path of the embedded files
  std::string title;
  int width = 0;           // logical pixels
  int height = 0;
  bool centered = false;
  bool decorations = true;
  bool resizable = true;
};

// One platform operation the page may request, with the permissions that
// grant it.
struct Grant {
  std::string operation;
  std::vector<std::string> granted_by;
};

struct Capability {
  std::string identifier;
  std::string window;                   // label of the window it applies to
  std::vector<std::string> permissions; // as declared, in order
  std::vector<Grant> grants;            // what the permissions resolve to
};

struct AppContext {
  PackageInfo package;
  WindowConfig window;
  Capability capability;
  const EmbeddedFiles* files = nullptr;
  const WindowIcon* icon = nullptr;

  // True when the capability of `window_label` grants `operation`.
  bool allows(const std::string& window_label, const std::string& operation) const;
};

// Assembles the context from the fixed values of the program and the
// linked file table. Run once, on the start-up thread.
AppContext build_context();

// Ends the process after a fatal start-up error: one line on standard
// error, exit status 101.
[[noreturn]] void fatal_startup_error(const std::string& line);

// Runs build_context on a thread of its own with an 8 MiB stack and joins
// it. Ends the process with status 101 when the thread cannot be created
// or building fails.
AppContext build_context_on_startup_thread();

}  // namespace vantaro::desktop
