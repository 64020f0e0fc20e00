#include "desktop/host.hpp"

#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "app/start_rows.hpp"
#include "db/database.hpp"
#include "desktop/dialogs.hpp"
#include "desktop/downloads.hpp"
#include "desktop/operations.hpp"
#include "desktop/start_colour.hpp"

namespace vantaro::desktop {

namespace {

constexpr const char* kScheme = "app";
constexpr std::string_view kOrigin = "app://localhost/";
// The event that tells the page how one of its downloads ended.
constexpr const char* kDownloadEvent = "download-done";
// How often WebKit's processes check their memory use (seconds).
constexpr double kMemoryPollSeconds = 300.0;

std::atomic<DesktopHost*> g_host{nullptr};
HostObserver* g_observer = nullptr;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The page may show its own files and about: documents (srcdoc and blank
// frames); everything else is refused and dropped, never handed on.
bool navigation_allowed(const char* uri) {
  if (uri == nullptr) return false;
  const std::string_view u(uri);
  return starts_with(u, kOrigin) || starts_with(u, "about:");
}

// Event names the page and the back end use: letters, digits and - / : _.
bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!g_ascii_isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

std::string rejection(const std::string& text) { return dump_json(Json(text)); }

struct Settlement {
  DesktopHost* host;
  std::uint64_t generation;
  std::uint64_t id;
  bool resolved;
  std::string json;
  bool bytes;  // `json` holds the bytes of a byte result
};

struct PendingEvent {
  DesktopHost* host;
  std::uint64_t generation;
  std::string event;
  Json payload;
};

void finish_with_status(WebKitURISchemeRequest* request, int status, const char* reason,
                        const char* mime, GBytes* body) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, mime);
  // The type as a header too, so the page's own requests (fetch) see it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", mime);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Answers 200 with `bytes`, which the response keeps until it is done.
void finish_with_bytes(WebKitURISchemeRequest* request, const char* mime, std::string bytes) {
  auto* owned = new std::string(std::move(bytes));
  GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  finish_with_status(request, 200, "OK", mime, body);
  g_bytes_unref(body);
}

// The window's own background (what GTK draws) and its X window's (what
// the display shows from the moment it is mapped, before GTK draws).
void paint_background(GtkWidget* window, const std::string& colour, const GdkRGBA& rgba) {
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = "window { background-color: " + colour + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_widget_realize(window);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gtk_widget_get_window(window), &rgba);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void finish_not_found(WebKitURISchemeRequest* request) {
  static const char text[] = "Not found";
  GBytes* body = g_bytes_new_static(text, sizeof text - 1);
  finish_with_status(request, 404, "Not Found", "text/plain", body);
  g_bytes_unref(body);
}

}  // namespace

void set_host_observer(HostObserver* observer) { g_observer = observer; }

bool emit_to_page(const std::string& event, const Json& payload) {
  DesktopHost* host = g_host.load();
  return host != nullptr && host->emit(event, payload);
}

DesktopHost::DesktopHost(const AppContext& context, Dispatcher& dispatcher)
    : context_(context), dispatcher_(dispatcher), token_(make_bridge_token()) {}

DesktopHost::~DesktopHost() {
  DesktopHost* self = this;
  g_host.compare_exchange_strong(self, nullptr);
}

Result<void> DesktopHost::create() {
  // Until the page draws, the window and the web view show the page's own
  // background; GTK's grey and WebKit's white would show first otherwise.
  const auto store = db::database_path();
  // The rows of the page's first frame are read meanwhile: the page asks
  // for them before its first render, long after they are ready.
  if (store) start_rows_ = std::async(std::launch::async, [path = *store] { return start_rows_text(path); });
  const StartTheme stored = store ? start_theme(*store) : StartTheme{};
  const std::string& colour = stored.background;
  GdkRGBA background{};
  gdk_rgba_parse(&background, colour.c_str());

  // The window first, so it shows while WebKit starts its processes.
  const WindowConfig& cfg = context_.window;
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  paint_background(GTK_WIDGET(window_), colour, background);
  gtk_window_set_title(window_, cfg.title.c_str());
  gtk_window_set_default_size(window_, cfg.width, cfg.height);
  gtk_window_set_decorated(window_, cfg.decorations ? TRUE : FALSE);
  gtk_window_set_resizable(window_, cfg.resizable ? TRUE : FALSE);
  if (cfg.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (context_.icon != nullptr) {
    const WindowIcon& icon = *context_.icon;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
  }
  // Closing the window ends the event loop; from then on nothing reaches
  // the web view, which goes away with the window.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<DesktopHost*>(data);
                     self->loaded_ = false;
                     self->view_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);

  // No web storage, cookies or caches outlive the run: the page keeps
  // nothing of its own. The web and network processes look at their memory
  // use every few minutes rather than every 30 s: each look reads the
  // whole of /proc/self/smaps, the largest wake-up of an idle window.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryPollSeconds);
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                 "memory-pressure-settings", pressure, nullptr));
  g_object_unref(data);
  webkit_memory_pressure_settings_free(pressure);
  if (web_context_ == nullptr) return Err("cannot create the web context");
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_register_uri_scheme(web_context_, kScheme, on_uri_scheme_request, this, nullptr);
  // The page learns where each of its downloads went (the file's name may
  // have gained a number) or that it failed.
  handle_downloads(web_context_, [this](const std::string& suggested, const std::string& path, bool ok) {
    if (g_observer != nullptr) g_observer->download_done(path, ok);
    gchar* name = path.empty() ? g_strdup("") : g_path_get_basename(path.c_str());
    gchar* folder = path.empty() ? g_strdup("") : g_path_get_dirname(path.c_str());
    dispatch_event(kDownloadEvent,
                   Json{{"suggested", suggested}, {"name", name}, {"folder", folder}, {"ok", ok}});
    g_free(name);
    g_free(folder);
  });

  content_ = webkit_user_content_manager_new();
  g_signal_connect(content_, (std::string("script-message-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(on_script_message), this);
  if (!webkit_user_content_manager_register_script_message_handler(content_, kMessageHandler)) {
    return Err("cannot register the bridge's message handler");
  }
  WebKitUserScript* script = webkit_user_script_new(
      bridge_script(token_, stored.theme_json).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
#ifdef VANTARO_DEVELOPER_EXTRAS
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                            "user-content-manager", content_, "settings", settings,
                                            nullptr));
  g_object_unref(settings);
  if (view == nullptr) return Err("cannot create the web view");
  view_ = WEBKIT_WEB_VIEW(view);
  webkit_web_view_set_background_color(view_, &background);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  g_signal_connect(view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
#ifndef VANTARO_DEVELOPER_EXTRAS
  g_signal_connect(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);
#endif

  gtk_container_add(GTK_CONTAINER(window_), view);
  gtk_widget_show(view);

  g_host.store(this);
  if (g_observer != nullptr) g_observer->host_ready(*this);
  const std::string start = std::string(kOrigin) + (cfg.start_page.front() == '/' ? cfg.start_page.substr(1)
                                                                                   : cfg.start_page);
  webkit_web_view_load_uri(view_, start.c_str());
  return Ok();
}

void DesktopHost::on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<DesktopHost*>(data);
  const EmbeddedFiles* files = self->context_.files;
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) {
    finish_not_found(request);
    return;
  }
  const char* host = g_uri_get_host(uri);
  std::string path = g_uri_get_path(uri);
  const bool own_host = host != nullptr && std::string_view(host) == "localhost";
  g_uri_unref(uri);
  if (own_host && starts_with(path, kResultPath)) {
    self->serve_result(request, path.substr(std::string_view(kResultPath).size()));
    return;
  }
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedFile* file = own_host ? files->find(path) : nullptr;
  if (file == nullptr) {
    finish_not_found(request);
    return;
  }
  auto bytes = decompress(*file);
  if (!bytes) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, bytes.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  finish_with_bytes(request, file->mime_type, std::move(*bytes));
}

gboolean DesktopHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && is_page_blob(uri)) {
        // The page's own blob (an attachment being saved): a download,
        // never a document.
        webkit_policy_decision_download(decision);
      } else if (navigation_allowed(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
        if (g_observer != nullptr) g_observer->navigation_refused(uri != nullptr ? uri : "", false);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      webkit_policy_decision_ignore(decision);
      if (g_observer != nullptr) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        g_observer->navigation_refused(uri != nullptr ? uri : "", true);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void DesktopHost::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<DesktopHost*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      self->loaded_ = false;
      break;
    case WEBKIT_LOAD_COMMITTED:
      // From here on only the new document sends; whatever was meant for
      // the old one is dropped.
      ++self->generation_;
      self->listeners_.clear();
      self->results_.clear();
      break;
    case WEBKIT_LOAD_FINISHED: {
      self->loaded_ = true;
      const char* uri = webkit_web_view_get_uri(view);
      if (g_observer != nullptr) g_observer->page_loaded(uri != nullptr ? uri : "");
      break;
    }
    default:
      break;
  }
}

// The page asks its questions in dialogs of its own. A script box of the
// web view (titled with the page's address, in the web view's language,
// with OK as its default) is never shown: the call is answered as if
// cancelled at once (a confirmation with false, a prompt with null).
gboolean DesktopHost::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  const char* kind = "alert";
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      kind = "confirm";
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      kind = "prompt";
      break;
    default:
      break;
  }
  const char* message = webkit_script_dialog_get_message(dialog);
  if (g_observer != nullptr) g_observer->script_dialog_refused(kind, message != nullptr ? message : "");
  return TRUE;
}

void DesktopHost::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                    gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  if (text == nullptr) return;
  const std::string message(text);
  g_free(text);
  static_cast<DesktopHost*>(data)->handle_message(message);
}

bool DesktopHost::showing_own_page() const {
  if (view_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && starts_with(uri, kOrigin);
}

void DesktopHost::handle_message(const std::string& text) {
  if (!showing_own_page()) return;
  auto message = parse_bridge_message(text, token_);
  if (!message) return;
  if (message->kind == BridgeMessage::Kind::Start) {
    hand_start_rows(message->id);
    return;
  }
  if (message->kind == BridgeMessage::Kind::Command) {
    RequestArgs args;
    args.value = std::move(message->args);
    dispatcher_.submit(message->name, std::move(args), responder_for(message->id));
    return;
  }
  run_operation(*message);
}

// The start rows go to the first page that asks, as a value like any
// answer; every later ask (a reload) is answered with null, so that page
// starts from its own calls. A read that failed in any way gives null too.
void DesktopHost::hand_start_rows(std::uint64_t id) {
  std::string json = "null";
  if (start_rows_.valid()) {
    try {
      if (auto rows = start_rows_.get()) json = std::move(*rows);
    } catch (...) {
      json = "null";
    }
  }
  settle(generation_.load(), id, true, json);
}

Responder DesktopHost::responder_for(std::uint64_t id) {
  const std::uint64_t generation = generation_.load();
  // Runs on the command thread or a worker; the page is reached from the
  // GTK thread only. Always queued for the main loop (never run on the
  // calling thread, which g_main_context_invoke would do once the loop has
  // ended and nobody owns the context).
  auto queue = [this, generation, id](bool resolved, std::string payload, bool bytes) {
    auto* s = new Settlement{this, generation, id, resolved, std::move(payload), bytes};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* st = static_cast<Settlement*>(p);
          if (st->bytes) {
            st->host->settle_bytes(st->generation, st->id, std::move(st->json));
          } else {
            st->host->settle(st->generation, st->id, st->resolved, st->json);
          }
          return G_SOURCE_REMOVE;
        },
        s, [](gpointer p) { delete static_cast<Settlement*>(p); });
  };
  return Responder([queue](bool resolved, const std::string& json) { queue(resolved, json, false); },
                   [queue](std::string bytes) { queue(true, std::move(bytes), true); });
}

void DesktopHost::settle(std::uint64_t generation, std::uint64_t id, bool resolved,
                         const std::string& json) {
  if (generation != generation_.load()) return;
  evaluate(settle_script(id, resolved, json));
}

void DesktopHost::settle_bytes(std::uint64_t generation, std::uint64_t id, std::string bytes) {
  if (generation != generation_.load()) return;
  // A fresh key per answer: only the top-frame script learns it, and the
  // bytes are served once (or dropped with the page).
  std::string key = make_bridge_token();
  results_[key] = std::move(bytes);
  evaluate(bytes_settle_script(id, key));
}

void DesktopHost::serve_result(WebKitURISchemeRequest* request, const std::string& key) {
  auto found = results_.find(key);
  if (found == results_.end()) {
    finish_not_found(request);
    return;
  }
  std::string bytes = std::move(found->second);
  results_.erase(found);
  finish_with_bytes(request, "application/octet-stream", std::move(bytes));
}

void DesktopHost::evaluate(const std::string& script) {
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

bool DesktopHost::dispatch_event(const std::string& event, const Json& payload) {
  if (!loaded_.load()) return false;
  evaluate(event_script(event, dump_json(payload)));
  return true;
}

bool DesktopHost::emit(const std::string& event, const Json& payload) {
  if (!loaded_.load()) return false;
  auto* pending = new PendingEvent{this, generation_.load(), event, payload};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* ev = static_cast<PendingEvent*>(p);
        if (ev->generation == ev->host->generation_.load()) ev->host->dispatch_event(ev->event, ev->payload);
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer p) { delete static_cast<PendingEvent*>(p); });
  return true;
}

void DesktopHost::run_operation(const BridgeMessage& message) {
  const std::uint64_t generation = generation_.load();
  const std::uint64_t id = message.id;
  auto resolve = [this, generation, id](const Json& value) { settle(generation, id, true, dump_json(value)); };
  auto reject = [this, generation, id](const std::string& text) { settle(generation, id, false, rejection(text)); };
  auto finish = [resolve, reject](Result<Json> outcome) {
    if (outcome) {
      resolve(*outcome);
    } else {
      reject(outcome.error());
    }
  };

  const std::string& name = message.name;
  if (!context_.allows(context_.window.label, name)) {
    reject("operation not allowed: " + name);
    return;
  }
  const Json args = to_json(message.args);
  auto text_arg = [&args](const char* key) -> Result<std::string> {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string()) {
      return Err(std::string("`") + key + "` must be a string");
    }
    return args[key].get<std::string>();
  };
  auto event_arg = [&text_arg]() -> Result<std::string> {
    auto event = text_arg("event");
    if (!event) return std::move(event).take_error();
    if (!valid_event_name(*event)) return Err("invalid event name: " + *event);
    return event;
  };
  auto payload_arg = [&args]() -> Json {
    return args.is_object() && args.contains("payload") ? args["payload"] : Json(nullptr);
  };

  if (name == op::minimize) {
    gtk_window_iconify(window_);
    resolve(nullptr);
  } else if (name == op::maximize) {
    gtk_window_maximize(window_);
    resolve(nullptr);
  } else if (name == op::unmaximize) {
    gtk_window_unmaximize(window_);
    resolve(nullptr);
  } else if (name == op::toggle_maximize) {
    if (gtk_window_is_maximized(window_)) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
    resolve(nullptr);
  } else if (name == op::close) {
    resolve(nullptr);
    gtk_window_close(window_);
  } else if (name == op::start_dragging) {
    // The window manager moves the window with the pointer until the
    // button is released.
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
    resolve(nullptr);
  } else if (name == op::listen) {
    auto event = event_arg();
    if (!event) {
      reject(event.error());
      return;
    }
    const std::uint64_t listener = next_listener_++;
    listeners_[listener] = *event;
    resolve(listener);
  } else if (name == op::unlisten) {
    if (args.is_object() && args.contains("id") && args["id"].is_number_unsigned()) {
      listeners_.erase(args["id"].get<std::uint64_t>());
    }
    resolve(nullptr);
  } else if (name == op::emit || name == op::emit_to) {
    auto event = event_arg();
    if (!event) {
      reject(event.error());
      return;
    }
    if (name == op::emit_to) {
      auto target = text_arg("target");
      if (!target) {
        reject(target.error());
        return;
      }
      if (*target != context_.window.label) {
        resolve(nullptr);  // no window of that label: nobody to reach
        return;
      }
    }
    dispatch_event(*event, payload_arg());
    resolve(nullptr);
  } else if (name == op::open_dialog) {
    show_open_dialog(window_, args, text_files_, finish);
  } else if (name == op::save_dialog) {
    show_save_dialog(window_, args, text_files_, finish);
  } else if (name == op::message_dialog) {
    show_message_dialog(window_, args, finish);
  } else if (name == op::read_text_file) {
    auto path = text_arg("path");
    if (!path) {
      reject(path.error());
      return;
    }
    auto text = text_files_.read(*path);
    if (text) {
      resolve(Json(*text));
    } else {
      reject(text.error());
    }
  } else if (name == op::write_text_file) {
    auto path = text_arg("path");
    auto contents = text_arg("contents");
    if (!path || !contents) {
      reject(!path ? path.error() : contents.error());
      return;
    }
    auto written = text_files_.write(*path, *contents);
    if (written) {
      resolve(nullptr);
    } else {
      reject(written.error());
    }
  } else {
    reject("operation not allowed: " + name);
  }
}

}  // namespace vantaro::desktop
