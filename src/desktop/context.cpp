/*
 * Assembles the fixed description of the program and decides which operations the page may call.
 * build_context_on_startup_thread starts a thread with a set stack size, run_build fills a shared
 * StartupJob there, and the starter reads it after the join. Any failure on that path ends the
 * process through fatal_startup_error, so a caller that gets a context back gets a complete one.
 * Later, allows answers from the grants stored in it.
 */
#include "desktop/context.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "desktop/operations.hpp"

namespace vantaro::desktop {

// Only the label and the grants count here; `permissions` and `granted_by` are not consulted. An
// operation without a grant is refused, as is any label other than the capability's own.
bool AppContext::allows(const std::string& window_label, const std::string& operation) const {
  if (window_label != capability.window) return false;
  for (const auto& grant : capability.grants) {
    if (grant.operation == operation) return true;
  }
  return false;
}

AppContext build_context() {
  AppContext context;
  context.package = {"Vantaro", "0.1.0", "com.ostraneinc.vantaro", "Ostrane Inc"};

  context.window.label = "main";
  context.window.start_page = "/index.html";
  context.window.title = "Vantaro - A smart email client";
  context.window.width = 1400;
  context.window.height = 650;
  context.window.centered = true;
  context.window.decorations = false;

  Capability& cap = context.capability;
  cap.identifier = "main-window";
  cap.window = "main";
  cap.permissions = {
      "core:window:allow-minimize",      "core:window:allow-maximize",
      "core:window:allow-toggle-maximize", "core:window:allow-unmaximize",
      "core:window:allow-close",         "core:window:allow-start-dragging",
      "core:event:default",              "core:event:allow-listen",
      "dialog:allow-save",               "dialog:allow-open",
      "dialog:default",                  "fs:allow-read-text-file",
      "fs:allow-write-text-file",
  };
  // This table is written by hand and not derived from the permissions above. A new operation
  // needs an entry here before allows accepts it; a permission string alone changes nothing.
  cap.grants = {
      {op::minimize, {"core:window:allow-minimize"}},
      {op::maximize, {"core:window:allow-maximize"}},
      {op::toggle_maximize, {"core:window:allow-toggle-maximize"}},
      {op::unmaximize, {"core:window:allow-unmaximize"}},
      {op::close, {"core:window:allow-close"}},
      {op::start_dragging, {"core:window:allow-start-dragging"}},
      {op::listen, {"core:event:default", "core:event:allow-listen"}},
      {op::unlisten, {"core:event:default"}},
      {op::emit, {"core:event:default"}},
      {op::emit_to, {"core:event:default"}},
      {op::open_dialog, {"dialog:allow-open", "dialog:default"}},
      {op::save_dialog, {"dialog:allow-save", "dialog:default"}},
      {op::message_dialog, {"dialog:default"}},
      {op::read_text_file, {"fs:allow-read-text-file"}},
      {op::write_text_file, {"fs:allow-write-text-file"}},
  };

  // The context holds plain pointers and does not own these objects, so copies of it share the
  // same files and icon.
  context.files = &embedded_files();
  context.icon = &window_icon();
  return context;
}

namespace {

constexpr std::size_t kStartupStack = 8 * 1024 * 1024;

// Shared between the two threads. An empty `context` after the join means building failed, with
// the reason in `failure`.
struct StartupJob {
  std::optional<AppContext> context;
  std::string failure;
};

void* run_build(void* arg) {
  auto* job = static_cast<StartupJob*>(arg);
  pthread_setname_np(pthread_self(), "build-context");
  // An exception leaving a thread's start function would terminate the process without the
  // start-up error line, so it is caught here and carried over as text.
  try {
    job->context = build_context();
  } catch (const std::exception& ex) {
    job->failure = ex.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

void fatal_startup_error(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  // _exit skips the flushing of stdio buffers, the exit handlers and static destructors, so the
  // line is flushed by hand.
  std::fflush(stderr);
  _exit(101);
}

AppContext build_context_on_startup_thread() {
  StartupJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kStartupStack);
  pthread_t thread{};
  // The pthread calls return their error number instead of setting errno, so one rc covers both
  // steps and feeds strerror below. With a rejected stack size no thread is started.
  if (rc == 0) rc = pthread_create(&thread, &attr, run_build, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal_startup_error(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  // The job lives on this function's stack, so the thread must have ended before it is read or
  // goes out of scope.
  pthread_join(thread, nullptr);
  if (!job.context) fatal_startup_error("creating the application context failed: " + job.failure);
  return std::move(*job.context);
}

}  // namespace vantaro::desktop
