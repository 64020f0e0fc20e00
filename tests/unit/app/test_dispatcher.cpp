// The dispatcher's thread rules, on a test table: synchronous commands run
// one at a time in arrival order on the serial thread, and a slow
// asynchronous command does not hold up a following synchronous one; a
// first job runs before any request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/command_table.hpp"
#include "app/dispatcher.hpp"

namespace vantaro {
namespace {

class NullApp : public AppHandle {
 public:
  bool emit(const std::string&, const Json&) override { return false; }
  Result<void> open_url(const std::string&) override { return Ok(); }
};

// Shared state of the test bodies (bodies are plain functions).
struct Probe {
  std::mutex mutex;
  std::vector<std::string> order;
  std::atomic<int> running_sync{0};
  std::atomic<int> max_running_sync{0};
  std::latch* release_slow = nullptr;
};
Probe* probe = nullptr;

void note(const std::string& what) {
  std::lock_guard lock(probe->mutex);
  probe->order.push_back(what);
}

CommandOutput sync_body(const CommandArgs& args, AppHandle&) {
  int now = ++probe->running_sync;
  int seen = probe->max_running_sync.load();
  while (now > seen && !probe->max_running_sync.compare_exchange_weak(seen, now)) {}
  note("sync " + args.text("tag"));
  --probe->running_sync;
  return CommandOutput::of(command_result(true, args.text("tag")));
}

CommandOutput slow_body(const CommandArgs& args, AppHandle&) {
  probe->release_slow->wait();
  note("slow " + args.text("tag"));
  return CommandOutput::of(command_result(true, "slow"));
}

CommandOutput failing_body(const CommandArgs&, AppHandle&) {
  return CommandOutput::fail("bare \"text\"");
}

CommandOutput throwing_body(const CommandArgs&, AppHandle&) { throw 42; }

CommandOutput bytes_body(const CommandArgs&, AppHandle&) {
  return CommandOutput::of_bytes(std::string("\0\x7f\xff", 3));
}

const std::vector<CommandSpec>& test_table() {
  static const std::vector<CommandSpec> table = {
      {"syncCmd", Mode::Sync, Convention::OkRecord, {{"tag", ArgType::Text}}, &sync_body},
      {"slowAsync", Mode::Async, Convention::OkRecord, {{"tag", ArgType::Text}}, &slow_body},
      {"failB", Mode::Sync, Convention::ValueOrReject, {}, &failing_body},
      {"throwA", Mode::Sync, Convention::OkRecord, {}, &throwing_body},
      {"throwAsyncB", Mode::Async, Convention::ValueOrReject, {}, &throwing_body},
      {"bytesB", Mode::Sync, Convention::ValueOrReject, {}, &bytes_body},
  };
  return table;
}

struct Settled {
  std::mutex mutex;
  std::vector<std::string> lines;
  Responder responder(const std::string& label) {
    return [this, label](bool resolved, const std::string& json) {
      std::lock_guard lock(mutex);
      lines.push_back(label + (resolved ? " resolved " : " rejected ") + json);
    };
  }
};

RequestArgs tagged(const std::string& tag) {
  return RequestArgs{*parse_arg_value("{\"tag\":\"" + tag + "\"}"), false};
}

TEST(Dispatcher, SlowAsyncDoesNotHoldUpFollowingSync) {
  Probe p;
  std::latch release(1);
  p.release_slow = &release;
  probe = &p;
  NullApp app;
  Settled settled;
  {
    Dispatcher d(test_table(), app);
    d.submit("slowAsync", tagged("a"), settled.responder("slow"));
    // The synchronous command answers while the slow one still waits.
    std::latch sync_done(1);
    auto inner = settled.responder("sync");
    d.submit("syncCmd", tagged("b"), [&](bool r, const std::string& j) {
      inner(r, j);
      sync_done.count_down();
    });
    sync_done.wait();
    {
      std::lock_guard lock(p.mutex);
      EXPECT_EQ(p.order, std::vector<std::string>({"sync b"}));
    }
    release.count_down();
    d.wait_idle();
  }
  EXPECT_EQ(p.order, std::vector<std::string>({"sync b", "slow a"}));
  ASSERT_EQ(settled.lines.size(), 2u);
  EXPECT_EQ(settled.lines[0], R"(sync resolved {"ok":true,"message":"b"})");
  EXPECT_EQ(settled.lines[1], R"(slow resolved {"ok":true,"message":"slow"})");
}

TEST(Dispatcher, SyncCommandsRunOneAtATimeInArrivalOrder) {
  Probe p;
  probe = &p;
  NullApp app;
  Settled settled;
  std::vector<std::string> expected;
  {
    Dispatcher d(test_table(), app);
    for (int i = 0; i < 200; ++i) {
      d.submit("syncCmd", tagged(std::to_string(i)), settled.responder(std::to_string(i)));
      expected.push_back("sync " + std::to_string(i));
    }
    d.wait_idle();
  }
  EXPECT_EQ(p.order, expected);
  EXPECT_EQ(p.max_running_sync.load(), 1);
}

TEST(Dispatcher, UnknownNamesBadArgumentsAndBareRejections) {
  Probe p;
  probe = &p;
  NullApp app;
  Settled settled;
  {
    Dispatcher d(test_table(), app);
    d.submit("SyncCmd", tagged("x"), settled.responder("case"));
    d.submit("syncCmd ", tagged("x"), settled.responder("blank"));
    d.submit("", tagged("x"), settled.responder("empty"));
    d.submit("syncCmd", RequestArgs{*parse_arg_value("{}"), false}, settled.responder("noarg"));
    d.submit("failB", RequestArgs{}, settled.responder("failB"));
    d.wait_idle();
    // An asynchronous command's decode failure rejects from its task.
    d.submit("slowAsync", RequestArgs{*parse_arg_value("{\"tag\":1}"), false},
             settled.responder("async"));
    d.wait_idle();
  }
  EXPECT_TRUE(p.order.empty());
  EXPECT_EQ(settled.lines,
            (std::vector<std::string>{
                R"(case rejected "Command SyncCmd not found")",
                R"(blank rejected "Command syncCmd  not found")",
                R"(empty rejected "Command  not found")",
                R"(noarg rejected "invalid args `tag` for command `syncCmd`: command syncCmd missing required key tag")",
                R"(failB rejected "bare \"text\"")",
                R"(async rejected "invalid args `tag` for command `slowAsync`: invalid type: integer, expected a string")",
            }));
}

TEST(Dispatcher, AnythingABodyThrowsStillSettlesTheRequest) {
  Probe p;
  probe = &p;
  NullApp app;
  Settled settled;
  {
    Dispatcher d(test_table(), app);
    d.submit("throwA", RequestArgs{}, settled.responder("a"));
    d.wait_idle();
    d.submit("throwAsyncB", RequestArgs{}, settled.responder("b"));
    d.wait_idle();
  }
  EXPECT_EQ(settled.lines,
            (std::vector<std::string>{
                R"(a resolved {"ok":false,"message":"Internal error in throwA"})",
                R"(b rejected "Internal error in throwAsyncB")",
            }));
}

TEST(Dispatcher, ByteResultsReachAReceiverOfBytesAsBytesAndAnyOtherAsJson) {
  NullApp app;
  Settled settled;
  std::vector<std::string> taken;
  std::mutex taken_mutex;
  {
    Dispatcher d(test_table(), app);
    d.submit("bytesB", RequestArgs{}, settled.responder("json"));
    d.submit("bytesB", RequestArgs{},
             Responder([&](bool, const std::string& json) { settled.responder("both")(true, json); },
                       [&](std::string bytes) {
                         std::lock_guard lock(taken_mutex);
                         taken.push_back(std::move(bytes));
                       }));
    d.wait_idle();
  }
  EXPECT_EQ(settled.lines, std::vector<std::string>{"json resolved [0,127,255]"});
  EXPECT_EQ(taken, std::vector<std::string>{std::string("\0\x7f\xff", 3)});
}

TEST(Dispatcher, RequestsWaitBehindTheFirstJob) {
  // Both a synchronous and an asynchronous request submitted while the
  // first job runs are accepted at once and start only after it; a job
  // that throws keeps nothing from being served.
  Probe p;
  probe = &p;
  NullApp app;
  Settled settled;
  std::latch job_started(1);
  std::latch release_job(1);
  std::latch release_slow(0);
  p.release_slow = &release_slow;
  {
    Dispatcher d(test_table(), app, [&] {
      job_started.count_down();
      release_job.wait();
      note("first job");
      throw 1;
    });
    job_started.wait();
    d.submit("slowAsync", tagged("a"), settled.responder("slow"));
    d.submit("syncCmd", tagged("b"), settled.responder("sync"));
    {
      std::lock_guard lock(p.mutex);
      EXPECT_TRUE(p.order.empty());
    }
    release_job.count_down();
    d.wait_idle();
  }
  ASSERT_EQ(p.order.size(), 3u);
  EXPECT_EQ(p.order[0], "first job");
  EXPECT_EQ(settled.lines.size(), 2u);
}

TEST(WorkerPool, EveryTaskGetsAThreadBelowTheCap) {
  // Ten tasks that each wait for all ten to have started: only possible
  // when none waits for another.
  std::latch all_started(10);
  std::atomic<int> done{0};
  {
    WorkerPool pool(64);
    for (int i = 0; i < 10; ++i) {
      pool.post([&] {
        all_started.arrive_and_wait();
        ++done;
      });
    }
  }
  EXPECT_EQ(done.load(), 10);
}

TEST(WorkerPool, TheKeptThreadOutlastsTheRetiredOnesAndTakesTheNextTask) {
  // Tasks count, per thread, how many ran there before them: a task on a
  // thread started for it sees 0.
  static thread_local int ran_here = 0;
  WorkerPool pool(64, std::chrono::milliseconds(1), 1);
  std::latch all_started(3);
  for (int i = 0; i < 3; ++i) {
    pool.post([&] {
      ++ran_here;
      all_started.arrive_and_wait();
    });
  }
  all_started.wait();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Two may retire while the third is still finishing its task: wait for
  // the one left to be waiting for work.
  while ((pool.thread_count() > 1 || pool.idle_count() < 1) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_EQ(pool.thread_count(), 1u);
  // With the others retired, the kept one stays and takes the next task.
  std::promise<int> seen;
  pool.post([&] { seen.set_value(ran_here++); });
  EXPECT_EQ(seen.get_future().get(), 1);
  EXPECT_EQ(pool.thread_count(), 1u);
}

}  // namespace
}  // namespace vantaro
