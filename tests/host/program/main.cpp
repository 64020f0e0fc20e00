// vantaro-hosttest: the product's host with the test pages as its files and
// a control channel for the host tests. Not installed, not the product.
//
// Standard input takes one JSON object per line, {"id": …, "js": "…"}: the
// text is run in the top frame as the body of an async function, exactly as
// page code would run, and standard output answers {"id": …, "ok": true,
// "value": …} or {"id": …, "ok": false, "error": "…"}. A line
// {"id": …, "emit": {"event": "…", "payload": …}} sends that event to the
// page from a thread of its own, as the back end does, and answers whether
// it was sent. Every finished page
// load is reported as {"event": "loaded", "uri": "…"}, every refused
// navigation or new window as {"event": "refused-navigation" or
// "refused-window", "uri": "…"}, every ended download as {"event":
// "download", "path": "…", "ok": true/false}, every script box the page
// asked for (and the host did not show) as {"event": "script-dialog",
// "kind": "alert" | "confirm" | "prompt", "message": "…"}.
//
// VANTARO_HOSTTEST_RENDER_NODES, when set, names the folder in which the
// host looks for GPU render nodes instead of the system's.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "base/json_reader.hpp"
#include "base/json.hpp"
#include "mime/mime.hpp"
#include "desktop/host.hpp"
#include "desktop/rendering.hpp"
#include "desktop/run_app.hpp"

namespace {

using vantaro::Json;
using vantaro::dump_json;

void print_line(const Json& line) {
  static std::mutex output;
  const std::string text = dump_json(line) + "\n";
  std::lock_guard lock(output);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

struct Call {
  Json id;
};

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  Call* call = static_cast<Call*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  Json line = Json::object();
  line["id"] = call->id;
  if (value == nullptr) {
    line["ok"] = false;
    line["error"] = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
  } else {
    line["ok"] = true;
    Json parsed = nullptr;
    if (!jsc_value_is_undefined(value)) {
      gchar* json = jsc_value_to_json(value, 0);
      if (json != nullptr) {
        parsed = Json::parse(json, nullptr, false);
        g_free(json);
      }
    }
    line["value"] = parsed;
    g_object_unref(value);
  }
  print_line(line);
  delete call;
}

class TestControl : public vantaro::desktop::HostObserver {
 public:
  void host_ready(vantaro::desktop::DesktopHost& host) override {
    view_ = host.web_view();
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, this);
  }

  void page_loaded(const std::string& uri) override {
    Json line = Json::object();
    line["event"] = "loaded";
    line["uri"] = uri;
    print_line(line);
  }

  void navigation_refused(const std::string& uri, bool new_window) override {
    Json line = Json::object();
    line["event"] = new_window ? "refused-window" : "refused-navigation";
    line["uri"] = uri;
    print_line(line);
  }

  void script_dialog_refused(const std::string& kind, const std::string& message) override {
    Json line = Json::object();
    line["event"] = "script-dialog";
    line["kind"] = kind;
    line["message"] = message;
    print_line(line);
  }

  void download_done(const std::string& path, bool ok) override {
    Json line = Json::object();
    line["event"] = "download";
    line["path"] = path;
    line["ok"] = ok;
    print_line(line);
  }

 private:
  static gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
    auto* self = static_cast<TestControl*>(data);
    gchar* text = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) return G_SOURCE_REMOVE;
    if (text == nullptr) return G_SOURCE_CONTINUE;
    const std::string line(text, length);
    g_free(text);
    self->run(line);
    return G_SOURCE_CONTINUE;
  }

  void run(const std::string& line) {
    if (line.find_first_not_of(" \t\r\n") == std::string::npos) return;
    Json request = Json::parse(line, nullptr, false);
    if (request.is_object() && request.contains("emit") && request["emit"].is_object() &&
        request["emit"].contains("event") && request["emit"]["event"].is_string()) {
      Json id = request.contains("id") ? request["id"] : Json(nullptr);
      Json emit = request["emit"];
      std::thread([id, emit] {
        const bool sent = vantaro::desktop::emit_to_page(
            emit["event"].get<std::string>(), emit.contains("payload") ? emit["payload"] : Json(nullptr));
        Json answer = Json::object();
        answer["id"] = id;
        answer["ok"] = true;
        answer["value"] = sent;
        print_line(answer);
      }).detach();
      return;
    }
    if (!request.is_object() || !request.contains("js") || !request["js"].is_string()) {
      Json answer = Json::object();
      answer["id"] = request.is_object() && request.contains("id") ? request["id"] : Json(nullptr);
      answer["ok"] = false;
      answer["error"] = "expected {\"id\": …, \"js\": \"…\"}";
      print_line(answer);
      return;
    }
    const std::string js = request["js"].get<std::string>();
    auto* call = new Call{request.contains("id") ? request["id"] : Json(nullptr)};
    webkit_web_view_call_async_javascript_function(view_, js.data(), static_cast<gssize>(js.size()),
                                                   nullptr, nullptr, nullptr, nullptr, on_script_done,
                                                   call);
  }

  WebKitWebView* view_ = nullptr;
};

}  // namespace

int main() {
  vantaro::helpers::start_gmime();  // before any thread starts
  if (const char* nodes = std::getenv("VANTARO_HOSTTEST_RENDER_NODES"); nodes != nullptr) {
    vantaro::desktop::set_render_node_directory(nodes);
  }
  static TestControl control;
  vantaro::desktop::set_host_observer(&control);
  vantaro::run_app();
}
