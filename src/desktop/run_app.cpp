#include "desktop/run_app.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app_handle.hpp"
#include "app/command_table.hpp"
#include "app/dispatcher.hpp"
#include "app/maintenance.hpp"
#include "desktop/context.hpp"
#include "desktop/host.hpp"
#include "desktop/rendering.hpp"
#include "desktop/url_opener.hpp"

namespace vantaro {

namespace {

// What command bodies use of the desktop: events to the page and the
// system's URL opener.
class DesktopApp : public AppHandle {
 public:
  bool emit(const std::string& event, const Json& payload) override {
    return desktop::emit_to_page(event, payload);
  }
  Result<void> open_url(const std::string& url) override {
    return desktop::open_with_default_handler(url);
  }
};

}  // namespace

void run_app() {
  // The web view's rendering path for this machine and WebKit's memory
  // watch, chosen while the process has a single thread (the choices may
  // write the environment, which WebKit reads when it starts).
  desktop::choose_rendering_path();
  desktop::quiet_memory_watch();

  // 1–4. The platform services behind the commands and the command handler:
  //    every request passes through the dispatcher's serial command thread,
  //    whose first job is the maintenance pass (it absorbs every failure
  //    itself). The window and the page start meanwhile; the first command
  //    waits for the pass, so a slow mail server delays no first paint.
  static DesktopApp app;
  static Dispatcher dispatcher(command_table(), app, auto_delete_sweep);

  // 5. The application context, built on the start-up thread and joined.
  static const desktop::AppContext context = desktop::build_context_on_startup_thread();

  // 6. GTK (no argv: command-line arguments change nothing), the window and
  //    its web view.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    desktop::fatal_startup_error(std::string("running the application failed: cannot open display ") +
          (display != nullptr && *display != '\0' ? display : "(DISPLAY is not set)"));
  }
  static desktop::DesktopHost host(context, dispatcher);
  if (auto created = host.create(); !created) {
    desktop::fatal_startup_error("running the application failed: " + created.error());
  }

  // 7. The event loop runs until the window closes. A synchronous command
  //    still running then finishes first; nothing else is waited for, and
  //    no static destructor runs under a still-working thread.
  gtk_main();
  auto hold = dispatcher.hold_sync_commands();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}

}  // namespace vantaro
