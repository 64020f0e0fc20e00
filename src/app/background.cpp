/*
 * Creates each worker pool on first use and queues AI checks on theirs, keeping any exception from
 * a check inside its task.
 */
#include "app/background.hpp"

#include <memory>

namespace vantaro {

WorkerPool& ai_lane() {
  static WorkerPool* lane = new WorkerPool(kAiLaneThreads);
  return *lane;
}

WorkerPool& mail_jobs_lane() {
  static WorkerPool* lane = new WorkerPool(kMailJobsLaneThreads);
  return *lane;
}

WorkerPool& image_lane() {
  static WorkerPool* lane = new WorkerPool(kImageLaneThreads);
  return *lane;
}

void start_ai_rule_check(sorting::AiCheckInput input, std::function<void()> done) {
  // Copies of the task share this one input instead of duplicating it.
  auto shared = std::make_shared<sorting::AiCheckInput>(std::move(input));
  ai_lane().post([shared, done = std::move(done)] {
    try {
      sorting::ai_classify_message(*shared);
    } catch (...) {
      // Every failure of a check is silent; `done` still runs.
    }
    if (done) done();
  });
}

}  // namespace vantaro
