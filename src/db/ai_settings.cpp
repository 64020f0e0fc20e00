/*
 * Reads and replaces the single settings row. Both readers share one helper and differ only in
 * their SELECT and the list of fields it fills, which must agree in order. A caller may pass a
 * fault pointer to learn which stage failed alongside the error text.
 */
#include "db/ai_settings.hpp"

#include <initializer_list>

#include "db/database.hpp"

namespace vantaro::db {

namespace {

// Reads row 1 with `sql`, whose columns are the given texts in order and
// then `enabled`.
Result<AiSettings> read_row(Database& db, const char* sql,
                            std::initializer_list<std::string AiSettings::*> texts,
                            AiSettingsFault* fault) {
  // The fault pointer is optional, so every report goes through this null check.
  auto note = [fault](AiSettingsFault f) {
    if (fault != nullptr) *fault = f;
  };
  auto st = db.prepare(sql);
  if (!st) {
    note(AiSettingsFault::Prepare);
    return std::move(st).take_error();
  }
  // Set before stepping so that each early return below already carries Row; only a fully read row
  // replaces it with None.
  note(AiSettingsFault::Row);
  auto row = st->step();
  if (!row) return std::move(row).take_error();
  if (!*row) return Err("Query returned no rows");
  AiSettings s;
  int index = 0;
  for (std::string AiSettings::*target : texts) {
    auto text = st->text(index++);
    if (!text) return std::move(text).take_error();
    s.*target = std::move(*text);
  }
  // After the loop `index` equals the number of texts, which is the column of `enabled`: 4 for the
  // full read, 3 for the request read.
  auto enabled = st->integer(index);
  if (!enabled) return std::move(enabled).take_error();
  s.enabled = *enabled != 0;
  note(AiSettingsFault::None);
  return s;
}

}  // namespace

Result<AiSettings> read_ai_settings(Database& db, AiSettingsFault* fault) {
  return read_row(
      db, "SELECT provider, ollama_model, ollama_url, openai_key, enabled FROM ai_settings WHERE id = 1",
      {&AiSettings::provider, &AiSettings::ollama_model, &AiSettings::ollama_url,
       &AiSettings::openai_key},
      fault);
}

Result<AiSettings> read_ai_request_settings(Database& db, AiSettingsFault* fault) {
  return read_row(
      db, "SELECT provider, ollama_model, ollama_url, enabled FROM ai_settings WHERE id = 1 LIMIT 1",
      {&AiSettings::provider, &AiSettings::ollama_model, &AiSettings::ollama_url}, fault);
}

Result<void> write_ai_settings(Database& db, const AiSettings& s, const std::string& now) {
  // Every setting is overwritten, openai_key included, so a caller changing one of them must pass
  // the stored values of the others.
  return db.run(
      "UPDATE ai_settings SET provider = ?1, ollama_model = ?2, ollama_url = ?3, openai_key = ?4, "
      "enabled = ?5, updated_at = ?6 WHERE id = 1",
      s.provider, s.ollama_model, s.ollama_url, s.openai_key, s.enabled ? 1 : 0, now);
}

}  // namespace vantaro::db
