// The two background lanes: AI rule checks beyond the AI lane's cap wait
// in its queue, and a job on the mail-jobs lane runs at once meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "ai_stand_in.hpp"
#include "app/background.hpp"
#include "db/store_fixture.hpp"

namespace vantaro {
namespace {

using namespace std::chrono_literals;

class BackgroundLanesTest : public db::testing::StoreTest {};

TEST_F(BackgroundLanesTest, AMailJobRunsAtOnceWhileHeldAiChecksFillTheirLane) {
  testing::AiStandIn ai;
  ai.set_default({{"hold", "held"}, {"response", "NO"}});
  db::Database db = open();
  ASSERT_TRUE(db.run("UPDATE ai_settings SET provider = 'ollama', enabled = 1, ollama_url = ?1",
                     ai.url()));
  constexpr int kChecks = static_cast<int>(kAiLaneThreads) + 4;
  std::atomic<int> finished{0};
  std::promise<void> all_done;
  for (int i = 0; i < kChecks; ++i) {
    sorting::AiCheckInput input{"a@example.org", "s", "b", "INBOX", "acc", "INBOX",
                                static_cast<std::uint32_t>(i + 1)};
    start_ai_rule_check(std::move(input), [&] {
      if (++finished == kChecks) all_done.set_value();
    });
  }
  ASSERT_TRUE(ai.wait_held(static_cast<int>(kAiLaneThreads)));

  std::promise<void> ran;
  mail_jobs_lane().post([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(20s), std::future_status::ready);
  // Still only as many questions in flight as the lane has threads.
  EXPECT_EQ(ai.control({{"op", "wait_held"}, {"count", 0}})["held"], kAiLaneThreads);
  EXPECT_EQ(finished.load(), 0);

  ai.release();
  all_done.get_future().wait();
  EXPECT_EQ(ai.requests().size(), static_cast<std::size_t>(kChecks));
}

}  // namespace
}  // namespace vantaro
