#include "sorting/ai_rule_check.hpp"

#include <vector>

#include "db/ai_rules.hpp"
#include "db/ai_settings.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "mime/mail_text.hpp"
#include "helpers/text.hpp"
#include "sorting/ai_prompts.hpp"
#include "sorting/classification.hpp"
#include "sorting/ollama.hpp"

namespace vantaro::sorting {

namespace {

// The folder of the first AI rule the model answers YES for, or "INBOX".
// The settings and the rules are read to their end before the first
// question, so no statement holds the store while the model is asked.
std::string ask_ai_rules(db::Database& conn, const AiCheckInput& input) {
  const std::string inbox = "INBOX";
  db::AiSettings settings;
  if (!ai_rule_check_allowed(conn, settings)) return inbox;
  auto rules = db::read_ai_rules(conn);
  if (!rules) return inbox;
  // The body as every verdict reads it (normalised), then cut.
  const std::string preview = helpers::truncate_utf8(helpers::decode_html_entities(input.body), kAiRulePreviewBytes);
  GenerateRequest request;
  request.url = strict_generate_url(settings.ollama_url);
  request.model = settings.ollama_model;
  request.temperature = kAiRuleTemperature;
  request.timeout = kAiRuleQuestionTimeout;
  for (const db::AiRule& rule : *rules) {
    request.prompt = rule_check_prompt(rule.name, rule.ai_prompt, input.from, input.subject, preview);
    GenerateOutcome outcome = ollama_generate(request);
    // A failed question counts as no for this rule alone.
    if (outcome.ok() && is_yes_answer(outcome.answer)) return rule.folder;
  }
  return inbox;
}

}  // namespace

void ai_classify_message(const AiCheckInput& input) {
  auto conn = db::open_database();
  if (!conn) return;
  std::string folder = classify_folder(*conn, input.from, input.subject, input.body);
  if (folder == "INBOX") folder = ask_ai_rules(*conn, input);
  if (folder != input.stored_folder) {
    db::set_message_folder(*conn, input.account_id, input.mailbox, input.uid, folder);
  }
}

}  // namespace vantaro::sorting
