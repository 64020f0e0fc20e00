// The dispatcher: every request passes, in arrival order, through one
// serial command thread. A synchronous command is decoded and run there to
// completion; an asynchronous one is handed to the worker pool (or to its
// own lane, when its table row names one) when that thread reaches it and
// is decoded inside its task.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/app_handle.hpp"
#include "app/args.hpp"
#include "app/command_output.hpp"
#include "app/command_table.hpp"
#include "app/worker_pool.hpp"

namespace vantaro {

// Settles one request exactly once: resolved with a JSON text, or rejected
// with a JSON text (a string for every rejection the program makes). A
// byte result is handed as the bytes themselves to a receiver that takes
// them; any other receiver gets its JSON text, one number per byte.
class Responder {
 public:
  using Settle = std::function<void(bool resolved, const std::string& json)>;
  using TakeBytes = std::function<void(std::string bytes)>;

  Responder() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Responder> &&
                                              std::is_invocable_v<F&, bool, const std::string&>>>
  Responder(F settle) : settle_(std::move(settle)) {}
  Responder(Settle settle, TakeBytes bytes) : settle_(std::move(settle)), bytes_(std::move(bytes)) {}

  void operator()(bool resolved, const std::string& json) const { settle_(resolved, json); }
  // Resolves with bytes.
  void resolve_bytes(std::string bytes) const {
    if (bytes_) {
      bytes_(std::move(bytes));
    } else {
      settle_(true, byte_array_json(bytes));
    }
  }

 private:
  Settle settle_;
  TakeBytes bytes_;
};

// The respond step: writes the body's outcome as JSON and settles the
// request: a value (or bytes) resolves it, a failure text rejects it.
void respond(CommandOutput output, const Responder& responder);

// Decodes and runs one command (on the calling thread) and responds.
void run_command(const CommandSpec& spec, const RequestArgs& args, AppHandle& app,
                 const Responder& responder);

class Dispatcher {
 public:
  Dispatcher(const std::vector<CommandSpec>& table, AppHandle& app,
             std::size_t max_workers = 64);
  // `first_job` runs on the serial command thread before it takes the
  // first request: requests submitted meanwhile are accepted and wait
  // behind it. Whatever it throws is dropped.
  Dispatcher(const std::vector<CommandSpec>& table, AppHandle& app,
             std::function<void()> first_job, std::size_t max_workers = 64);
  // Settles every accepted request, then stops the threads.
  ~Dispatcher();

  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Accepts one request; requests are taken in the order of these calls.
  // A name outside the table is rejected with "Command {} not found".
  void submit(std::string name, RequestArgs args, Responder responder);

  // Blocks until every request accepted so far has been settled.
  void wait_idle();

  // Blocks until no synchronous command is running and keeps further ones
  // from starting for as long as the returned lock is held (process end
  // after the window closes).
  std::unique_lock<std::mutex> hold_sync_commands();

 private:
  struct Request {
    std::string name;
    RequestArgs args;
    Responder responder;
  };

  void serial_loop();
  Responder counted(Responder responder);

  const std::vector<CommandSpec>& table_;
  AppHandle& app_;
  WorkerPool pool_;

  std::mutex mutex_;
  std::condition_variable queue_ready_;
  std::condition_variable settled_;
  std::deque<Request> queue_;
  std::size_t unsettled_ = 0;
  bool stopping_ = false;

  std::mutex sync_running_;
  std::function<void()> first_job_;
  std::thread serial_;
};

}  // namespace vantaro
