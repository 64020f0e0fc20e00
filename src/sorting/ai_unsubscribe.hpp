// The unsubscribe analysis: when a message's own signs name no way to
// unsubscribe, the local AI model is asked to find one in its bodies. One
// generate request to {ollama_url}/api/generate (20 s), whose reply is read
// as JSON whatever its status, and whose answer must be a JSON object with
// the four string members of `UnsubscribeInfo`.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantaro::sorting {

// A way to unsubscribe: `method` "link" or "email" (any other text means
// none was found), with the link, the address and what to tell the user.
struct UnsubscribeInfo {
  std::string method;
  std::string url;
  std::string email;
  std::string instructions;
};

// The prompt, with each body cut to at most 1000 bytes on a character
// boundary.
std::string unsubscribe_prompt(std::string_view from, std::string_view text_body,
                               std::string_view html_body);

// Reads a cleaned model answer: a JSON object in which each of the four
// members is present once and is a string (other members are ignored).
// The error is the reader's description.
Result<UnsubscribeInfo> parse_unsubscribe_info(std::string_view answer);

// The model's answer with blanks trimmed and every ``` fence (```json
// first) removed.
std::string clean_model_answer(std::string_view answer);

// Asks the model. Errors: "AI request failed: {}" (no reply), "Failed to
// parse response: {}" (a reply that is not JSON or not read in full),
// "Failed to parse AI JSON: {}. Response was: {}" (an answer that is not an
// `UnsubscribeInfo`, with the cleaned answer).
Result<UnsubscribeInfo> ai_find_unsubscribe(std::string_view from, std::string_view text_body,
                                            std::string_view html_body,
                                            std::string_view ollama_url,
                                            const std::string& model);

}  // namespace vantaro::sorting
