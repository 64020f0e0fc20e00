/*
 * Builds, sends and interprets one generate request, and decides from the stored AI settings
 * whether a caller may send it. The intended path is a gate, then a URL form, then
 * `ollama_generate`, whose fault and detail `failure_message` puts into the caller's wording.
 * `ollama_generate` does not consult the settings itself, so passing a gate beforehand is the
 * caller's duty. No state is kept between calls.
 */
#include "sorting/ollama.hpp"

#include <exception>

#include "base/json.hpp"
#include "db/database.hpp"
#include "helpers/text.hpp"
#include "platform/http.hpp"

namespace vantaro::sorting {

namespace {

constexpr std::string_view kGeneratePath = "/api/generate";

// The result is a view into the caller's text, which must outlive it; a text made only of slashes
// becomes empty.
std::string_view without_trailing_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

// The "response" member when the reply is an object holding it as a
// string; the empty text otherwise.
std::string answer_of(const Json& reply) {
  // These type checks keep `get` from throwing. A valid reply such as {"response": 5} thus counts
  // as a success with an empty answer, not as Unreadable.
  if (!reply.is_object()) return {};
  auto it = reply.find("response");
  if (it == reply.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

GenerateOutcome failed(GenerateFault fault, std::string detail) {
  GenerateOutcome out;
  out.failure = GenerateFailure{fault, std::move(detail)};
  return out;
}

// A body that failed to arrive ends as Unreadable, the same fault `ollama_generate` reports for a
// reply that is not JSON.
GenerateFault fault_of(platform::HttpFault fault) {
  switch (fault) {
    case platform::HttpFault::Timeout: return GenerateFault::Timeout;
    case platform::HttpFault::Connect: return GenerateFault::Connect;
    case platform::HttpFault::Send: return GenerateFault::Send;
    case platform::HttpFault::Body: break;
  }
  return GenerateFault::Unreadable;
}

}  // namespace

std::string strict_generate_url(std::string_view base) {
  return std::string(without_trailing_slashes(base)) + std::string(kGeneratePath);
}

std::string lenient_generate_url(std::string_view base) {
  std::string_view url = without_trailing_slashes(helpers::trim_view(base));
  // The length test comes first because the subtraction below would wrap around for a shorter text
  // and make `substr` throw.
  if (url.size() >= kGeneratePath.size() &&
      url.substr(url.size() - kGeneratePath.size()) == kGeneratePath) {
    return std::string(url);
  }
  return std::string(url) + std::string(kGeneratePath);
}

std::string generate_body(const std::string& model, const std::string& prompt,
                          std::optional<double> temperature) {
  Json body = Json::object();
  body["model"] = model;
  body["prompt"] = prompt;
  // Without this Ollama streams its answer as a series of JSON objects, which the single parse in
  // `ollama_generate` would reject.
  body["stream"] = false;
  // The test is for presence, not value, so a temperature of 0 is still sent.
  if (temperature) body["options"] = Json{{"temperature", *temperature}};
  return dump_json(body);
}

GenerateOutcome ollama_generate(const GenerateRequest& request) {
  platform::HttpPost post;
  post.url = request.url;
  post.body = generate_body(request.model, request.prompt, request.temperature);
  post.timeout = request.timeout;
  post.read_body = request.read_reply ? platform::HttpBodyRead::OnSuccess
                                      : platform::HttpBodyRead::Never;
  platform::HttpOutcome sent = platform::http_post(post);
  // Transport failures are handled before the status, which has meaning only once a reply has
  // arrived.
  if (!sent.ok()) return failed(fault_of(sent.error->fault), std::move(sent.error->text));
  const long status = sent.reply.status;
  if (status < 200 || status > 299) return failed(GenerateFault::Status, platform::status_text(status));
  GenerateOutcome out;
  // Must precede the parse: the body was not requested, so parsing it would turn a success into
  // Unreadable.
  if (!request.read_reply) return out;
  try {
    out.answer = answer_of(Json::parse(sent.reply.body));
  } catch (const std::exception& ex) {
    return failed(GenerateFault::Unreadable, ex.what());
  }
  return out;
}

// Only the first "{}" is replaced, so braces inside the detail stay as they are: "Ollama returned
// error: {}" with "404 Not Found" gives "Ollama returned error: 404 Not Found". A pattern without
// "{}" drops the detail, and a null one gives an empty text.
std::string failure_message(const GenerateFailure& failure, const GenerateFailureTexts& texts) {
  const char* pattern = texts.send;
  switch (failure.fault) {
    case GenerateFault::Timeout: pattern = texts.timeout; break;
    case GenerateFault::Connect: pattern = texts.connect; break;
    case GenerateFault::Send: pattern = texts.send; break;
    case GenerateFault::Status: pattern = texts.status; break;
    case GenerateFault::Unreadable: pattern = texts.unreadable; break;
  }
  std::string text = pattern != nullptr ? pattern : "";
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, failure.detail);
  return text;
}

Result<db::AiSettings> gated_ai_settings(AiGate caller) {
  const bool search = caller == AiGate::SearchEmails;
  db::AiSettings settings;
  {
    auto conn = db::open_database();
    if (!conn) return Err("DB error: ", conn.failure());
    db::AiSettingsFault fault = db::AiSettingsFault::None;
    auto read = db::read_ai_request_settings(*conn, &fault);
    if (!read) {
      // ImproveText passes on the reader's own text, while SearchEmails gets a fixed text chosen
      // by the stage that failed.
      if (!search) return Err("Failed to load AI settings: ", read.failure());
      return Err(fault == db::AiSettingsFault::Prepare ? "AI settings not found"
                                                       : "Failed to load AI settings");
    }
    settings = std::move(*read);
  }
  // Refusals from here on carry the configuration kind, which sets them apart from the read
  // failures above.
  if (!settings.enabled) return Err(ErrorKind::configuration, "AI is not enabled");
  if (settings.provider != "ollama") {
    // The provider "none" reads as switched off for ImproveText, but as an unsupported provider
    // for SearchEmails.
    return Err(!search && settings.provider == "none" ? "AI is not enabled"
                                                      : "Only Ollama is currently supported");
  }
  return settings;
}

bool ai_rule_check_allowed(db::Database& conn, db::AiSettings& settings) {
  auto read = db::read_ai_request_settings(conn);
  // The order matters: `read` may be dereferenced only once it is known to hold a row. On refusal
  // the caller's `settings` stay unchanged and no reason is given.
  if (!read || !read->enabled || read->provider != "ollama") return false;
  settings = std::move(*read);
  return true;
}

}  // namespace vantaro::sorting
