#include <string>
#include <utility>

#include "app/background.hpp"
#include "app/commands/commands.hpp"
#include "mail/prefetch.hpp"

namespace vantaro::commands {

// imapPrefetchRawSources: the prefetch of the listed messages' sources
// (mail/prefetch.hpp), with each stored message's AI rule check on the AI
// lane; the answer counts the messages stored.
VANTARO_COMMAND(imapPrefetchRawSources) {
  (void)app;
  mail::PrefetchHooks hooks;
  hooks.start_rule_check = [](sorting::AiCheckInput input) { start_ai_rule_check(std::move(input)); };
  mail::PrefetchOutcome outcome =
      mail::prefetch_raw_sources(args.text("accountId"), args.text("mailbox"), args.u32_list("uids"), hooks);
  Json j = command_result(outcome.ok, std::move(outcome.message));
  j["fetched_count"] = outcome.stored;
  j["classified_count"] = outcome.stored;
  return CommandOutput::of(std::move(j));
}

}  // namespace vantaro::commands
