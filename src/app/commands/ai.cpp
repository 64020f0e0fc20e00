#include "app/commands/commands.hpp"
#include "db/ai_settings.hpp"
#include "db/database.hpp"
#include "db/password_protection.hpp"
#include "db/time_text.hpp"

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

VANTARO_COMMAND(aiTestConnection) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(aiImproveText) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(aiSearchEmails) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
