// The desktop host: the one window with its web view, the page served from
// the embedded files, the command bridge and the page's platform services.
// Every GTK and WebKit call happens on the GTK thread; other threads reach
// the page only through emit_to_page and the settlement of commands, which
// hop onto the GTK thread with a copy of their payload.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>

#include "app/dispatcher.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "desktop/bridge.hpp"
#include "desktop/context.hpp"
#include "desktop/text_files.hpp"

namespace vantaro::desktop {

class DesktopHost;

// Lets a test executable watch the host; the product sets none.
class HostObserver {
 public:
  virtual ~HostObserver() = default;
  // The window and web view exist; called once, on the GTK thread.
  virtual void host_ready(DesktopHost& host) = 0;
  // A page finished loading (or failed to); on the GTK thread.
  virtual void page_loaded(const std::string& uri) = 0;
  // A navigation (`new_window` false) or a new window was refused.
  virtual void navigation_refused(const std::string& uri, bool new_window) = 0;
  // A download of the page ended: the file it was saved to, and whether
  // it was saved (a failed one is removed).
  virtual void download_done(const std::string& /*path*/, bool /*ok*/) {}
  // The page asked for one of the web view's script boxes (alert, confirm,
  // prompt), which is never shown: its kind and message.
  virtual void script_dialog_refused(const std::string& /*kind*/, const std::string& /*message*/) {}
};

// Installs the observer of the next host; call before run_app.
void set_host_observer(HostObserver* observer);

// Sends `event` with `payload` to the page's listeners of that name. Any
// thread may call it; delivery happens on the GTK thread. Returns false,
// and nothing is delivered, while no page has finished loading (before the
// first load and during a reload).
bool emit_to_page(const std::string& event, const Json& payload);

class DesktopHost {
 public:
  DesktopHost(const AppContext& context, Dispatcher& dispatcher);
  ~DesktopHost();

  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // Creates the window and its web view and starts loading the page.
  // GTK must be initialised.
  Result<void> create();

  WebKitWebView* web_view() const { return view_; }
  GtkWindow* window() const { return window_; }

  // GTK thread: delivers an event to the page now, if it has loaded.
  bool dispatch_event(const std::string& event, const Json& payload);

  // Any thread: what emit_to_page does for this host.
  bool emit(const std::string& event, const Json& payload);

 private:
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
  static void on_uri_scheme_request(WebKitURISchemeRequest*, gpointer);

  void handle_message(const std::string& text);
  void run_operation(const BridgeMessage& message);
  void hand_start_rows(std::uint64_t id);
  void settle(std::uint64_t generation, std::uint64_t id, bool resolved, const std::string& json);
  void settle_bytes(std::uint64_t generation, std::uint64_t id, std::string bytes);
  void serve_result(WebKitURISchemeRequest* request, const std::string& key);
  Responder responder_for(std::uint64_t id);
  void evaluate(const std::string& script);
  bool showing_own_page() const;

  const AppContext& context_;
  Dispatcher& dispatcher_;
  const std::string token_;
  TextFiles text_files_;

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;

  // A page generation counts committed loads; replies meant for an earlier
  // page are dropped.
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> loaded_{false};
  std::map<std::uint64_t, std::string> listeners_;
  // Byte results not yet fetched by the page, by their one-time key.
  std::map<std::string, std::string> results_;
  std::uint64_t next_listener_ = 1;
  // The page's start rows, read from the store on a thread of their own
  // while the window and the web view start; handed to the first page that
  // asks, and to none after it.
  std::future<std::optional<std::string>> start_rows_;
};

}  // namespace vantaro::desktop
