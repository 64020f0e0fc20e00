#include "app/dispatcher.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "base/json.hpp"
#include "mail/session_pool.hpp"

namespace vantaro {

namespace {

void reject_with(const Responder& responder, const std::string& text) {
  responder(false, dump_json(Json(text)));
}

}  // namespace

void respond(CommandOutput output, const Responder& responder) {
  switch (output.kind) {
    case CommandOutput::Kind::Value: {
      std::string text;
      try {
        text = dump_json(output.value);
      } catch (const std::exception& ex) {
        reject_with(responder, ex.what());
        return;
      }
      responder(true, text);
      return;
    }
    case CommandOutput::Kind::Written:
      responder(true, output.written);
      return;
    case CommandOutput::Kind::Bytes:
      responder.resolve_bytes(std::move(output.written));
      return;
    case CommandOutput::Kind::Failure:
      reject_with(responder, output.failure);
      return;
  }
}

namespace {

// A body is expected to report its own failures; this answers anything
// that escapes anyway by the command's convention, so the request is
// still settled and nothing crosses the thread.
CommandOutput internal_error(const CommandSpec& spec, const std::string& what) {
  std::string text = std::string("Internal error in ") + spec.name;
  if (!what.empty()) text += ": " + what;
  switch (spec.convention) {
    case Convention::OkRecord: return CommandOutput::of(command_result(false, text));
    case Convention::AlwaysNull: return CommandOutput::of(nullptr);
    case Convention::ValueOrReject: break;
  }
  return CommandOutput::fail(text);
}

}  // namespace

void run_command(const CommandSpec& spec, const RequestArgs& args, AppHandle& app,
                 const Responder& responder) {
  // The sessions the command wrote on stay the command's until its answer
  // is given, then go to the pool (closing their mailbox costs the user
  // nothing there).
  mail::SessionHandBack sessions;
  CommandOutput output;
  try {
    auto decoded = decode_args(spec.name, spec.args, args);
    if (!decoded) {
      reject_with(responder, decoded.error());
      return;
    }
    output = spec.body(*decoded, app);
  } catch (const std::exception& ex) {
    output = internal_error(spec, ex.what());
  } catch (...) {
    output = internal_error(spec, "");
  }
  try {
    respond(std::move(output), responder);
  } catch (...) {
    // The responder is used once: if writing failed halfway, a second
    // answer is ignored by the dispatcher's once-only wrapper.
    reject_with(responder, std::string("Internal error in ") + spec.name);
  }
  sessions.hand_back();
}

Dispatcher::Dispatcher(const std::vector<CommandSpec>& table, AppHandle& app,
                       std::size_t max_workers)
    : Dispatcher(table, app, nullptr, max_workers) {}

Dispatcher::Dispatcher(const std::vector<CommandSpec>& table, AppHandle& app,
                       std::function<void()> first_job, std::size_t max_workers)
    : table_(table),
      app_(app),
      // One worker stays for the process: an occasional asynchronous
      // command then starts no thread.
      pool_(max_workers, std::chrono::seconds(30), 1),
      first_job_(std::move(first_job)) {
  serial_ = std::thread([this] { serial_loop(); });
}

Dispatcher::~Dispatcher() {
  wait_idle();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queue_ready_.notify_all();
  serial_.join();
}

Responder Dispatcher::counted(Responder responder) {
  // Each responder settles once; the count of unsettled requests drops then.
  auto used = std::make_shared<std::once_flag>();
  auto inner = std::make_shared<Responder>(std::move(responder));
  auto once = [this, used](auto&& settle) {
    std::call_once(*used, [&] {
      settle();
      std::lock_guard lock(mutex_);
      --unsettled_;
      settled_.notify_all();
    });
  };
  return Responder(
      [inner, once](bool resolved, const std::string& json) { once([&] { (*inner)(resolved, json); }); },
      [inner, once](std::string bytes) { once([&] { inner->resolve_bytes(std::move(bytes)); }); });
}

void Dispatcher::submit(std::string name, RequestArgs args, Responder responder) {
  std::lock_guard lock(mutex_);
  ++unsettled_;
  queue_.push_back(Request{std::move(name), std::move(args), counted(std::move(responder))});
  queue_ready_.notify_one();
}

void Dispatcher::wait_idle() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [&] { return unsettled_ == 0; });
}

std::unique_lock<std::mutex> Dispatcher::hold_sync_commands() {
  return std::unique_lock<std::mutex>(sync_running_);
}

void Dispatcher::serial_loop() {
  if (first_job_) {
    try {
      first_job_();
    } catch (...) {
      // A start-up job reports nothing; the requests are served all the same.
    }
    first_job_ = nullptr;
  }
  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      queue_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      request = std::move(queue_.front());
      queue_.pop_front();
    }
    const CommandSpec* spec = find_command(table_, request.name);
    if (spec == nullptr) {
      reject_with(request.responder, "Command " + request.name + " not found");
      continue;
    }
    if (spec->mode == Mode::Sync) {
      std::lock_guard running(sync_running_);
      run_command(*spec, request.args, app_, request.responder);
      continue;
    }
    // A command with a lane of its own waits in that lane's queue, holding
    // no thread of the command pool.
    WorkerPool& pool = spec->lane != nullptr ? spec->lane() : pool_;
    auto shared = std::make_shared<Request>(std::move(request));
    pool.post([this, spec, shared] {
      run_command(*spec, shared->args, app_, shared->responder);
    });
  }
}

}  // namespace vantaro
