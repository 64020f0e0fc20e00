#include <chrono>

#include "app/commands/commands.hpp"
#include "db/ai_settings.hpp"
#include "db/database.hpp"
#include "db/password_protection.hpp"
#include "db/time_text.hpp"
#include "helpers/text.hpp"
#include "sorting/ai_prompts.hpp"
#include "sorting/ollama.hpp"

namespace vantaro::commands {

// The AI settings (row 1 of ai_settings). The OpenAI key is stored
// protected like the account passwords and handed back to the page in
// clear; a stored text that does not decrypt (a key written in clear by
// another program, say) is returned as the key itself. When the master key
// itself cannot be had, loading fails instead: returning the protected text
// as the key would make the next save protect it a second time and lose
// the real key.
VANTARO_COMMAND(aiGetSettings) {
  (void)args;
  (void)app;
  auto failed = [](const std::string& message) {
    Json j = command_result(false, message);
    j["settings"] = nullptr;
    return CommandOutput::of(std::move(j));
  };
  auto conn = db::open_database();
  if (!conn) return failed(conn.error());
  db::AiSettingsFault fault = db::AiSettingsFault::None;
  auto settings = db::read_ai_settings(*conn, &fault);
  if (!settings) {
    return failed((fault == db::AiSettingsFault::Prepare ? "DB prepare failed: "
                                                         : "Failed to load AI settings: ") +
                  settings.error());
  }
  if (!settings->openai_key.empty()) {
    db::DecryptFault why = db::DecryptFault::None;
    auto key = db::decrypt_password(settings->openai_key, &why);
    if (key) {
      settings->openai_key = std::move(*key);
    } else if (why != db::DecryptFault::Text) {
      return failed("Failed to load AI settings: " + key.error());
    }
  }
  Json record = Json::object();
  record["provider"] = settings->provider;
  record["ollama_model"] = settings->ollama_model;
  record["ollama_url"] = settings->ollama_url;
  record["openai_key"] = settings->openai_key;
  record["enabled"] = settings->enabled;
  Json j = command_result(true, "AI settings loaded");
  j["settings"] = std::move(record);
  return CommandOutput::of(std::move(j));
}

VANTARO_COMMAND(aiSetSettings) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  db::AiSettings settings;
  settings.provider = args.text("provider");
  settings.ollama_model = args.text("ollamaModel");
  settings.ollama_url = args.text("ollamaUrl");
  settings.enabled = args.boolean("enabled");
  if (const std::string& key = args.text("openaiKey"); !key.empty()) {
    auto protected_key = db::encrypt_password(key);
    if (!protected_key) {
      return CommandOutput::of(command_result(false, "Failed to save AI settings: " + protected_key.error()));
    }
    settings.openai_key = std::move(*protected_key);
  }
  auto done = db::write_ai_settings(*conn, settings, db::now_rfc3339());
  if (!done) return CommandOutput::of(command_result(false, "Failed to save AI settings: " + done.error()));
  return CommandOutput::of(command_result(true, "AI settings saved"));
}

namespace {

using namespace std::chrono_literals;

// Each request is bounded: the connection test waits 30 s, the text
// improvement 60 s, and the search (whose prompt carries every item) 120 s.
constexpr std::chrono::milliseconds kTestConnectionTimeout = 30s;
constexpr std::chrono::milliseconds kImproveTextTimeout = 60s;
constexpr std::chrono::milliseconds kSearchTimeout = 120s;

constexpr sorting::GenerateFailureTexts kTestConnectionTexts{
    "❌ Connection timeout. Is Ollama running?", "❌ Cannot connect. Is Ollama installed and running?",
    "❌ Connection failed: {}", "❌ Ollama returned error: {}",
    "❌ Connection failed: {}"};  // the reply is never read

constexpr sorting::GenerateFailureTexts kImproveTextTexts{
    "AI request timeout (60s)", "Cannot connect to Ollama. Is it running?", "AI request failed: {}",
    "AI returned error: {}", "Failed to parse AI response: {}"};

CommandOutput failed(const std::string& message) {
  return CommandOutput::of(command_result(false, message));
}

CommandOutput search_result(bool ok, const std::string& message, Json matches = Json::array()) {
  Json j = command_result(ok, message);
  j["matches"] = std::move(matches);
  return CommandOutput::of(std::move(j));
}

}  // namespace

// No settings and no gate: the URL and the model are the arguments, and
// only the status of the answer counts.
VANTARO_COMMAND(aiTestConnection) {
  (void)app;
  const std::string& model = args.text("model");
  sorting::GenerateRequest request;
  request.url = sorting::strict_generate_url(args.text("ollamaUrl"));
  request.model = model;
  request.prompt = "Say 'Hello'";
  request.timeout = kTestConnectionTimeout;
  request.read_reply = false;
  auto outcome = sorting::ollama_generate(request);
  if (!outcome.ok()) return failed(sorting::failure_message(*outcome.failure, kTestConnectionTexts));
  return CommandOutput::of(command_result(true, "✅ Connected to Ollama (" + model + ")"));
}

VANTARO_COMMAND(aiImproveText) {
  (void)app;
  auto settings = sorting::gated_ai_settings(sorting::AiGate::ImproveText);
  if (!settings) return failed(settings.error());
  sorting::GenerateRequest request;
  request.url = sorting::strict_generate_url(settings->ollama_url);
  request.model = settings->ollama_model;
  request.prompt = sorting::improve_text_prompt(args.text("instruction"), args.text("text"));
  request.timeout = kImproveTextTimeout;
  auto outcome = sorting::ollama_generate(request);
  if (!outcome.ok()) return failed(sorting::failure_message(*outcome.failure, kImproveTextTexts));
  std::string improved = helpers::trim(outcome.answer);
  if (improved.empty()) return failed("AI returned empty response");
  return CommandOutput::of(command_result(true, std::move(improved)));
}

VANTARO_COMMAND(aiSearchEmails) {
  (void)app;
  auto settings = sorting::gated_ai_settings(sorting::AiGate::SearchEmails);
  if (!settings) return search_result(false, settings.error());
  const auto& emails = args.get<std::vector<EmailSearchItem>>("emails");
  std::string lines;
  for (std::size_t i = 0; i < emails.size(); ++i) {
    const EmailSearchItem& e = emails[i];
    lines += sorting::search_email_line(i + 1, e.mailbox, e.from, e.subject, e.body_preview);
  }
  sorting::GenerateRequest request;
  request.url = sorting::lenient_generate_url(settings->ollama_url);
  request.model = settings->ollama_model;
  request.prompt = sorting::search_prompt(args.text("query"), lines);
  request.timeout = kSearchTimeout;
  auto outcome = sorting::ollama_generate(request);
  if (!outcome.ok()) {
    return search_result(false, sorting::failure_message(*outcome.failure, sorting::kOllamaFailureTexts));
  }
  Json matches = Json::array();
  for (std::size_t n : sorting::search_answer_numbers(outcome.answer, emails.size())) {
    Json match = Json::object();
    match["uid"] = emails[n - 1].uid;
    match["mailbox"] = emails[n - 1].mailbox;
    matches.push_back(std::move(match));
  }
  const std::string message = "Found " + std::to_string(matches.size()) + " matching emails";
  return search_result(true, message, std::move(matches));
}

}  // namespace vantaro::commands
