/*
 * Builds a prompt from a message's sender and bodies, posts it to a local model over HTTP and
 * turns the answer into four strings. The answer is unwrapped twice: the HTTP body is JSON whose
 * "response" string holds the model's text, and that text, once stripped of fences, must itself be
 * a JSON object. Each stage that fails returns an error with its own prefix, so the text tells a
 * transport failure from an unreadable reply and from a badly formed answer.
 */
#include "sorting/ai_unsubscribe.hpp"

#include <chrono>

#include "base/json_reader.hpp"
#include "mime/mail_text.hpp"
#include "helpers/text.hpp"
#include "platform/http.hpp"
#include "sorting/ollama.hpp"

namespace vantaro::sorting {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBodyBytes = 1000;
// 16 shifted left by 20 bits is 16,777,216 bytes (16 MiB).
constexpr std::size_t kMaxReplyBytes = 16u << 20;

// `what` must not be empty: an empty match erases nothing and the loop would never end. The search
// resumes at the cut, so a match that begins before it is not seen: removing "ab" from "aabb"
// leaves "ab".
void remove_all(std::string& text, std::string_view what) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.erase(at, what.size());
  }
}

}  // namespace

std::string unsubscribe_prompt(std::string_view from, std::string_view text_body,
                               std::string_view html_body) {
  std::string p =
      "You are an email analysis assistant. Find the unsubscribe method in this email.\n"
      "\n"
      "FROM: ";
  p += from;
  p += "\n\nTEXT BODY:\n";
  // Entities are decoded before the cut, so the limit counts decoded bytes; the HTML body below is
  // cut as it stands.
  p += helpers::truncate_utf8(helpers::decode_html_entities(text_body), kBodyBytes);
  p += "\n\nHTML BODY (may contain links):\n";
  p += helpers::truncate_utf8(html_body, kBodyBytes);
  p +=
      "\n"
      "\n"
      "TASK: Identify how to unsubscribe from this sender. Look for:\n"
      "1. Unsubscribe links (usually at bottom of email)\n"
      "2. Reply-to address with 'unsubscribe' instructions\n"
      "3. Email addresses to send unsubscribe requests to\n"
      "\n"
      "Respond ONLY with valid JSON in this exact format (no markdown, no explanation):\n"
      "{\n"
      "  \"method\": \"link\" OR \"email\" OR \"none\",\n"
      "  \"url\": \"unsubscribe link if found\" OR \"\",\n"
      "  \"email\": \"unsubscribe email address if found\" OR \"\",\n"
      "  \"instructions\": \"any specific unsubscribe instructions found\" OR \"\"\n"
      "}";
  return p;
}

std::string clean_model_answer(std::string_view answer) {
  std::string text = helpers::trim(answer);
  // The longer fence goes first, as removing the bare one would leave the word "json" in front of
  // the object and make it unparsable.
  remove_all(text, "```json");
  remove_all(text, "```");
  return helpers::trim(text);
}

Result<UnsubscribeInfo> parse_unsubscribe_info(std::string_view answer) {
  auto parsed = parse_arg_value(answer);
  if (!parsed) return Err(parsed.failure());
  if (!parsed->is_object()) {
    return Err(std::string("invalid type: ") + parsed->kind_name() +
               ", expected an object with method, url, email and instructions");
  }
  UnsubscribeInfo info;
  // Ties a member name to the string it fills; `seen` serves both the duplicate and the missing
  // check.
  struct Field {
    const char* name;
    std::string* target;
    bool seen;
  };
  Field fields[] = {{"method", &info.method, false},
                    {"url", &info.url, false},
                    {"email", &info.email, false},
                    {"instructions", &info.instructions, false}};
  for (const ArgMember& m : parsed->members) {
    for (Field& f : fields) {
      if (m.key != f.name) continue;
      if (f.seen) return Err(std::string("duplicate field `") + f.name + "`");
      if (m.value.kind != ArgValue::Kind::String) {
        return Err(std::string("invalid type: ") + m.value.kind_name() +
                   ", expected a string for `" + f.name + "`");
      }
      f.seen = true;
      *f.target = m.value.text;
    }
  }
  // The first gap in table order is reported: {"method":"link"} gives "missing field `url`". An
  // empty string counts as present.
  for (const Field& f : fields) {
    if (!f.seen) return Err(std::string("missing field `") + f.name + "`");
  }
  return info;
}

Result<UnsubscribeInfo> ai_find_unsubscribe(std::string_view from, std::string_view text_body,
                                            std::string_view html_body,
                                            std::string_view ollama_url,
                                            const std::string& model) {
  // The reply is read whatever its status, so the shared generate request
  // (which stops at a non-2xx status) does not serve here.
  platform::HttpPost post;
  post.url = strict_generate_url(ollama_url);
  post.body = generate_body(model, unsubscribe_prompt(from, text_body, html_body), 0.1);
  post.timeout = 20s;
  post.read_body = platform::HttpBodyRead::Always;
  post.max_body = kMaxReplyBytes;
  platform::HttpOutcome sent = platform::http_post(post);
  if (!sent.ok()) {
    // A body fault means a reply came but could not be read in full, so it is worded as a parse
    // failure.
    if (sent.error->fault == platform::HttpFault::Body) {
      return Err("Failed to parse response: " + sent.error->text);
    }
    return Err("AI request failed: " + sent.error->text);
  }
  auto reply = parse_arg_value(sent.reply.body);
  if (!reply) return Err("Failed to parse response: ", reply.failure());
  std::string answer;
  // Without a string "response" the answer stays empty and still goes through the parser below.
  if (const ArgValue* r = reply->last_member("response"); r && r->kind == ArgValue::Kind::String) {
    answer = r->text;
  }
  const std::string cleaned = clean_model_answer(answer);
  auto info = parse_unsubscribe_info(cleaned);
  if (!info) return Err("Failed to parse AI JSON: ", info.failure(), ". Response was: " + cleaned);
  return info;
}

}  // namespace vantaro::sorting
