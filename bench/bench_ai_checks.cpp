// 500 AI rule checks started at once against the AI endpoint stand-in,
// which answers every question after 50 ms, while the page keeps sending
// synchronous commands (languageGet, every 20 ms, through the dispatcher
// and the command table). Two ways of running the checks:
//   AiLane:          the program's AI lane (at most 8 checks at a time);
//   ThreadPerCheck:  the baseline, one detached thread per check.
// Counters: wall time until the last check ended (the benchmark's time),
// the peak number of threads the process had above what it had before,
// and the answer times of the synchronous commands sent meanwhile.
// Each check asks one question (the built-in AI rule "Vendor Promotions").
// Run by hand: build/bench/bench_ai_checks (needs /usr/bin/python3).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ai_stand_in.hpp"
#include "app/background.hpp"
#include "app/command_table.hpp"
#include "app/dispatcher.hpp"
#include "db/database.hpp"

namespace {

using namespace vantaro;
using Clock = std::chrono::steady_clock;

constexpr int kChecks = 500;

class NullApp : public AppHandle {
 public:
  bool emit(const std::string&, const Json&) override { return false; }
  Result<void> open_url(const std::string&) override { return Ok(); }
};

int thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return 0;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void run_checks(benchmark::State& state, bool lane) {
  char tmpl[] = "/tmp/vantaro-bench-ai.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string home = tmpl;
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  testing::AiStandIn ai;
  ai.set_default({{"response", "NO"}, {"delay", 0.05}});
  {
    auto db = db::open_database();
    if (!db || !db->run("UPDATE ai_settings SET provider = 'ollama', enabled = 1, ollama_url = ?1",
                        ai.url())) {
      state.SkipWithError("cannot prepare the store");
      return;
    }
  }
  NullApp app;
  Dispatcher dispatcher(command_table(), app);

  std::vector<double> sync_ms;
  int peak = 0;
  double wall_ms = 0;
  int before = 0;
  for (auto _ : state) {
    before = thread_count();
    std::mutex mutex;
    std::condition_variable cv;
    int finished = 0;
    auto done = [&] {
      std::lock_guard lock(mutex);
      if (++finished == kChecks) cv.notify_all();
    };
    std::atomic<bool> running{true};
    std::thread sampler([&] {
      while (running) {
        peak = std::max(peak, thread_count());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    std::thread page([&] {
      while (running) {
        std::promise<void> settled;
        const auto sent = Clock::now();
        dispatcher.submit("languageGet", RequestArgs{ArgValue{ArgValue::Kind::Object}},
                          [&settled](bool, const std::string&) { settled.set_value(); });
        settled.get_future().wait();
        sync_ms.push_back(ms(Clock::now() - sent));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });

    const auto start = Clock::now();
    for (int i = 0; i < kChecks; ++i) {
      sorting::AiCheckInput input{"Ann <ann@example.org>", "Trip", "See you", "INBOX", "acc",
                                  "INBOX", static_cast<std::uint32_t>(i + 1)};
      if (lane) {
        start_ai_rule_check(std::move(input), done);
      } else {
        std::thread([input = std::move(input), done] {
          sorting::ai_classify_message(input);
          done();
        }).detach();
      }
    }
    {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return finished == kChecks; });
    }
    wall_ms = ms(Clock::now() - start);
    running = false;
    sampler.join();
    page.join();
  }
  std::sort(sync_ms.begin(), sync_ms.end());
  auto at = [&](double q) {
    return sync_ms.empty() ? 0.0 : sync_ms[static_cast<std::size_t>(q * (sync_ms.size() - 1))];
  };
  state.counters["questions"] = static_cast<double>(ai.requests().size());
  state.counters["wall_ms"] = wall_ms;
  state.counters["peak_extra_threads"] = peak - before;
  state.counters["sync_cmds"] = static_cast<double>(sync_ms.size());
  state.counters["sync_p50_ms"] = at(0.5);
  state.counters["sync_p95_ms"] = at(0.95);
  state.counters["sync_max_ms"] = at(1.0);
  dispatcher.wait_idle();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

void BM_AiChecks_AiLane(benchmark::State& state) { run_checks(state, true); }
void BM_AiChecks_ThreadPerCheck(benchmark::State& state) { run_checks(state, false); }

// The baseline first: the lane's threads stay idle for a while after it
// ran and would count in the baseline's figure.
BENCHMARK(BM_AiChecks_ThreadPerCheck)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AiChecks_AiLane)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
