#include "db/ai_settings.hpp"

#include "db/database.hpp"

namespace vantaro::db {

Result<AiSettings> read_ai_settings(Database& db, AiSettingsFault* fault) {
  auto note = [fault](AiSettingsFault f) {
    if (fault != nullptr) *fault = f;
  };
  auto st = db.prepare(
      "SELECT provider, ollama_model, ollama_url, openai_key, enabled FROM ai_settings WHERE id = 1");
  if (!st) {
    note(AiSettingsFault::Prepare);
    return std::move(st).take_error();
  }
  note(AiSettingsFault::Row);
  auto row = st->step();
  if (!row) return std::move(row).take_error();
  if (!*row) return Err("Query returned no rows");
  AiSettings s;
  for (auto [index, target] : {std::pair{0, &s.provider}, std::pair{1, &s.ollama_model},
                               std::pair{2, &s.ollama_url}, std::pair{3, &s.openai_key}}) {
    auto text = st->text(index);
    if (!text) return std::move(text).take_error();
    *target = std::move(*text);
  }
  auto enabled = st->integer(4);
  if (!enabled) return std::move(enabled).take_error();
  s.enabled = *enabled != 0;
  note(AiSettingsFault::None);
  return s;
}

Result<void> write_ai_settings(Database& db, const AiSettings& s, const std::string& now) {
  return db.run(
      "UPDATE ai_settings SET provider = ?1, ollama_model = ?2, ollama_url = ?3, openai_key = ?4, "
      "enabled = ?5, updated_at = ?6 WHERE id = 1",
      s.provider, s.ollama_model, s.ollama_url, s.openai_key, s.enabled ? 1 : 0, now);
}

}  // namespace vantaro::db
