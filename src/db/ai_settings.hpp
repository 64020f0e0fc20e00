// The AI settings: the single row (id 1) of ai_settings, local only (not
// synced). openai_key holds '' or the protected text that encrypt_password
// makes of the key; these functions move it as stored and leave protecting
// and unprotecting it to their callers.
#pragma once

#include <string>

#include "base/result.hpp"

namespace vantaro::db {

class Database;

struct AiSettings {
  std::string provider;
  std::string ollama_model;
  std::string ollama_url;
  std::string openai_key;
  bool enabled = false;  // true for any non-zero value
};

// Why reading the row failed: the statement could not be prepared, or the
// row is missing or holds a value of another type.
enum class AiSettingsFault { None, Prepare, Row };

// Row 1 as stored; the error is the engine's own text.
Result<AiSettings> read_ai_settings(Database& db, AiSettingsFault* fault = nullptr);

// Only what an AI request needs of row 1: provider, ollama_model,
// ollama_url and enabled (openai_key is left empty and not read, so a key
// column of another type does not stop a request). Faults as above.
Result<AiSettings> read_ai_request_settings(Database& db, AiSettingsFault* fault = nullptr);

// Replaces row 1 in one statement, texts exactly as given (openai_key as
// the text to store) and updated_at = now; the error is the engine's text.
Result<void> write_ai_settings(Database& db, const AiSettings& settings, const std::string& now);

}  // namespace vantaro::db
