// The one generate request the program puts to an Ollama endpoint: a JSON
// POST to {base}/api/generate whose reply's "response" member is the
// model's answer. Every caller (the AI rule check, the assistant commands,
// the unsubscribe analysis) sends it through `ollama_generate` with its own
// URL form, temperature, time-out and failure texts; only the provider
// "ollama" ever leads to a request.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "db/ai_settings.hpp"

namespace vantaro::sorting {

// Strict form: every trailing '/' removed, then "/api/generate" appended;
// nothing else changes (surrounding spaces stay, and a base that already
// ends in /api/generate gets the path again).
std::string strict_generate_url(std::string_view base);

// Lenient form: white space trimmed at both ends, every trailing '/'
// removed, then "/api/generate" appended unless the text already ends so.
std::string lenient_generate_url(std::string_view base);

// The body: model, prompt, stream false, and options with the temperature
// only when one is given.
std::string generate_body(const std::string& model, const std::string& prompt,
                          std::optional<double> temperature);

struct GenerateRequest {
  std::string url;  // already in one of the forms above
  std::string model;
  std::string prompt;
  std::optional<double> temperature;
  std::chrono::milliseconds timeout{0};  // bounds the whole exchange
  bool read_reply = true;  // false: only the status counts
};

// Why a request failed: send time-out, no connection made, any other send
// failure (detail: the client's text), a status outside 200 to 299 (detail:
// "404 Not Found"), or a reply body that could not be read or is not JSON
// (detail: the reader's text).
enum class GenerateFault { Timeout, Connect, Send, Status, Unreadable };

struct GenerateFailure {
  GenerateFault fault = GenerateFault::Send;
  std::string detail;
};

struct GenerateOutcome {
  std::optional<GenerateFailure> failure;
  // The "response" string of the reply; empty when the reply carries none,
  // and when the reply is not read.
  std::string answer;
  bool ok() const { return !failure.has_value(); }
};

// Sends one request with a client of its own; nothing is retried, logged
// or trimmed.
GenerateOutcome ollama_generate(const GenerateRequest& request);

// A caller's failure texts, one per fault; "{}" stands for the detail.
struct GenerateFailureTexts {
  const char* timeout;
  const char* connect;
  const char* send;
  const char* status;
  const char* unreadable;
};

// The texts of the rule check and of aiSearchEmails.
inline constexpr GenerateFailureTexts kOllamaFailureTexts{
    "Ollama request failed: {}", "Ollama request failed: {}", "Ollama request failed: {}",
    "Ollama returned error: {}", "Failed to parse Ollama response: {}"};

std::string failure_message(const GenerateFailure& failure, const GenerateFailureTexts& texts);

// ---- The settings gate ---------------------------------------------------

// The callers that read the settings before sending, each with its own texts.
enum class AiGate { ImproveText, SearchEmails };

// Opens the store, reads the settings row and lets the request go ahead
// only when the AI is on with the provider "ollama" (compared exactly):
// the settings then, otherwise the caller's text. The connection is closed
// before this returns, so nothing of the store is held during the request.
Result<db::AiSettings> gated_ai_settings(AiGate caller);

// The rule check's gate on a connection it already has: true only when the
// settings could be read, the AI is on and the provider is "ollama".
// `settings` receives the row then.
bool ai_rule_check_allowed(db::Database& conn, db::AiSettings& settings);

}  // namespace vantaro::sorting
