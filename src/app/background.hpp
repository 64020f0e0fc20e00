// Background work that runs beside the commands, on two bounded lanes made
// once for the whole process and never destroyed (the process end neither
// waits for them nor gets output from them):
// - the AI lane runs the per-message AI rule checks, at most 8 at a time;
//   more wait in its queue;
// - the mail-jobs lane runs mark-as-seen and the other mail jobs, at most 4
//   at a time, so such a job never waits behind queued AI checks;
// - the image lane runs the remote-image fetches, at most 6 at a time; a
//   fetch waiting for its turn holds no thread of the command pool, so no
//   other command ever waits behind images.
#pragma once

#include <cstddef>
#include <functional>

#include "app/worker_pool.hpp"
#include "sorting/ai_rule_check.hpp"

namespace vantaro {

inline constexpr std::size_t kAiLaneThreads = 8;
inline constexpr std::size_t kMailJobsLaneThreads = 4;
inline constexpr std::size_t kImageLaneThreads = 6;

WorkerPool& ai_lane();
WorkerPool& mail_jobs_lane();
WorkerPool& image_lane();

// Starts one AI rule check on the AI lane, as the prefetch does for each
// stored message, and returns at once. `done`, when given, runs on the
// lane after the check (tests and benchmarks wait on it).
void start_ai_rule_check(sorting::AiCheckInput input, std::function<void()> done = {});

}  // namespace vantaro
