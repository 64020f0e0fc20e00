// The AI rule check of one stored message: the classification engine is
// run again first; when it leaves the message in "INBOX" and the AI is on
// with the provider "ollama", the model is asked, rule by rule in
// descending priority, whether the message matches each AI rule (live,
// enabled, ai_enabled, a non-empty prompt), and the first rule answered
// YES gives the folder. Whenever the folder so found differs from the one
// stored, the cached row's folder is rewritten (nothing else of it).
//
// Every failure is silent: an unopenable store ends the check, unreadable
// settings mean off, an unreadable rule list means no AI rules, a failed
// question is a no for that rule, a failed write keeps the stored folder.
// Each question waits at most 10 s (connecting included), so a check with
// n AI rules waits on the model for about n times 10 s at most.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vantaro::sorting {

// What the prefetch knows of the message it has just stored (copies).
struct AiCheckInput {
  std::string from;
  std::string subject;
  std::string body;  // as shown; the check reads it normalised
  std::string stored_folder;
  std::string account_id;
  std::string mailbox;
  std::uint32_t uid = 0;
};

inline constexpr std::chrono::milliseconds kAiRuleQuestionTimeout{10000};
inline constexpr std::size_t kAiRulePreviewBytes = 500;
inline constexpr double kAiRuleTemperature = 0.1;

// Runs one check to its end on the calling thread.
void ai_classify_message(const AiCheckInput& input);

}  // namespace vantaro::sorting
