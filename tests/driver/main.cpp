// vantaro-driver: the test command driver. Reads one JSON request per line
// on standard input ({"id":…,"cmd":…,"args":{…}}), dispatches it through the
// product's command table and thread rules, and writes one JSON line per
// settlement ({"id":…,"status":"resolved"|"rejected","value":…}) and per
// event ({"event":…,"payload":…}). Diagnostics go to standard error.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "base/json_reader.hpp"
#include "app/command_table.hpp"
#include "app/dispatcher.hpp"
#include "base/json.hpp"
#include "app/maintenance.hpp"
#include "mime/mime.hpp"
#include "imap_client/session.hpp"
#include "mail/session_pool.hpp"

namespace {

using namespace vantaro;

// Standard output, one whole line at a time; closed before the process
// ends so no background thread writes after the last settlement.
class Output {
 public:
  void line(const std::string& text) { line(text, "", ""); }

  // One line written from its pieces, so a value of hundreds of megabytes
  // is not copied to be written.
  void line(std::string_view head, std::string_view body, std::string_view tail) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    std::fwrite(head.data(), 1, head.size(), stdout);
    std::fwrite(body.data(), 1, body.size(), stdout);
    std::fwrite(tail.data(), 1, tail.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
  bool closed_ = false;
};

class DriverApp : public AppHandle {
 public:
  // VANTARO_DRIVER_IMAGE_HOSTS (comma-separated loopback addresses) lets
  // remote images come from test servers on this machine; without it the
  // driver refuses them as the product does.
  explicit DriverApp(Output& out)
      : out_(out),
        image_policy_(platform::AddressPolicy::admitting_loopback(
            std::getenv("VANTARO_DRIVER_IMAGE_HOSTS") ? std::getenv("VANTARO_DRIVER_IMAGE_HOSTS")
                                                      : "")) {}

  const platform::AddressPolicy& image_address_policy() const override { return image_policy_; }

  bool emit(const std::string& event, const Json& payload) override {
    Json line = Json::object();
    line["event"] = event;
    line["payload"] = payload;
    out_.line(dump_json(line));
    return true;
  }

  // Records the URL instead of opening it: appended with a line feed to
  // the file named by VANTARO_DRIVER_URL_LOG, when that is set.
  Result<void> open_url(const std::string& url) override {
    const char* path = std::getenv("VANTARO_DRIVER_URL_LOG");
    if (path == nullptr || *path == '\0') return Ok();
    std::lock_guard lock(mutex_);
    std::ofstream log(path, std::ios::app | std::ios::binary);
    if (!log) return Err(std::string("cannot open the URL log ") + path);
    log << url << '\n';
    if (!log.flush()) return Err(std::string("cannot write the URL log ") + path);
    return Ok();
  }

 private:
  Output& out_;
  const platform::AddressPolicy image_policy_;
  std::mutex mutex_;
};

// The line's text before the value; "}" follows it.
std::string settlement_head(const std::string& id_json, bool resolved) {
  return "{\"id\":" + id_json + ",\"status\":\"" + (resolved ? "resolved" : "rejected") + "\",\"value\":";
}

std::string settlement(const std::string& id_json, bool resolved, const std::string& value) {
  return settlement_head(id_json, resolved) + value + "}";
}

bool is_blank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

int main() {
  // The program takes the user's locale as GTK starts; the driver does the
  // same, so commands meet the locale they meet in the program.
  std::setlocale(LC_ALL, "");
  vantaro::helpers::start_gmime();  // before any thread starts
  // VANTARO_DRIVER_IMAP_TOTAL_SECONDS shortens the total bound of every IMAP
  // command's exchange, so a test of that bound need not wait minutes.
  if (const char* total = std::getenv("VANTARO_DRIVER_IMAP_TOTAL_SECONDS"); total != nullptr) {
    const long seconds = std::strtol(total, nullptr, 10);
    if (seconds > 0) vantaro::imap::set_total_bounds_for_tests(std::chrono::seconds(seconds));
  }
  // VANTARO_DRIVER_SESSION_IDLE_SECONDS replaces the 4 minutes after which an
  // idle pooled IMAP session is logged out.
  if (const char* idle = std::getenv("VANTARO_DRIVER_SESSION_IDLE_SECONDS"); idle != nullptr) {
    const long seconds = std::strtol(idle, nullptr, 10);
    if (seconds > 0) vantaro::mail::set_session_idle_limit_for_tests(std::chrono::seconds(seconds));
  }
  std::ios::sync_with_stdio(false);
  Output out;
  DriverApp app(out);

  auto_delete_sweep();

  auto dispatcher = std::make_unique<Dispatcher>(command_table(), app);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (is_blank(line)) continue;
    auto parsed = parse_arg_value(line);
    if (!parsed) {
      out.line(settlement("null", false, dump_json(Json("invalid request: " + parsed.error()))));
      continue;
    }
    const ArgValue& request = *parsed;
    const ArgValue* id = request.last_member("id");
    const std::string id_json = id ? dump_json(to_json(*id)) : "null";
    if (!request.is_object()) {
      out.line(settlement("null", false,
                          dump_json(Json("invalid request: expected a JSON object"))));
      continue;
    }
    const ArgValue* cmd = request.last_member("cmd");
    if (cmd == nullptr || cmd->kind != ArgValue::Kind::String) {
      out.line(settlement(id_json, false,
                          dump_json(Json("invalid request: `cmd` must be a string"))));
      continue;
    }
    RequestArgs args;
    if (const ArgValue* a = request.last_member("args")) {
      args.value = *a;
    } else {
      args.value.kind = ArgValue::Kind::Object;
    }
    dispatcher->submit(cmd->text, std::move(args),
                       [&out, id_json](bool resolved, const std::string& value) {
                         out.line(settlement_head(id_json, resolved), value, "}");
                       });
  }
  dispatcher->wait_idle();
  out.close();
  std::fflush(stderr);
  _exit(0);
}
