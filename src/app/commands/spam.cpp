/*
 * Blocks the sender of a cached message and tells the user how to unsubscribe from it. The command
 * loads the message from the local store, gathers the links its body and headers offer, and picks
 * one by a fixed preference. The AI model is asked only when the message itself offers nothing and
 * the settings allow it. The sender is blocked after that search, and the outcome of the block
 * opens the answer. The answer is text alone: the command opens no link and sends no unsubscribe
 * mail.
 */
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "app/commands/commands.hpp"
#include "mail/message_decoding.hpp"
#include "db/ai_settings.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "db/time_text.hpp"
#include "helpers/dates.hpp"
#include "mime/mail_text.hpp"
#include "helpers/text.hpp"
#include "mime/unsubscribe.hpp"
#include "sorting/ai_unsubscribe.hpp"
#include "sorting/block_sender.hpp"
#include "sorting/classification.hpp"

namespace vantaro::commands {

namespace {

// What the message's own signs offer, gathered before any is chosen.
struct UnsubscribeCandidates {
  std::optional<std::string> body_link;
  helpers::ListUnsubscribeLinks header;
  // Changes only the wording of the instructions for a header web link, not which method is
  // chosen.
  bool one_click = false;
};

UnsubscribeCandidates gather_candidates(const db::UnsubscribeMessage& m) {
  UnsubscribeCandidates c;
  c.body_link = helpers::find_unsubscribe_link(m.body_html, m.body_text);
  // Only the message's own header block counts: a forwarded message or an
  // attached one in the body carries header lines of its own.
  const std::string source = helpers::lossy_utf8(m.raw_source);
  // A view owns no text, so the text behind it has to stay alive until both header lookups below
  // are done.
  const std::string_view headers = mail::split_source(source).header_block;
  c.header = helpers::parse_list_unsubscribe(helpers::header_value(headers, "List-Unsubscribe"));
  const std::string post = helpers::header_value(headers, "List-Unsubscribe-Post");
  // Lowercasing first lets "List-Unsubscribe=One-Click" match in any letter case, and the
  // substring search accepts other text around it.
  c.one_click = helpers::ascii_lower(post).find("list-unsubscribe=one-click") != std::string::npos;
  return c;
}

// The method the message itself names, in order of preference.
std::optional<sorting::UnsubscribeInfo> own_method(const UnsubscribeCandidates& c) {
  // A body link wins over anything in the headers. A message with a body link and a mailto header
  // gives "link", and the mail address is not mentioned.
  if (c.body_link) return sorting::UnsubscribeInfo{"link", *c.body_link, "", "Open the preferences/unsubscribe page."};
  if (c.header.web) {
    return sorting::UnsubscribeInfo{
        "link", *c.header.web, "",
        c.one_click ? "Header unsubscribe link found. This may be machine-oriented and may not "
                      "render a normal page in the browser."
                    : "Header unsubscribe link found."};
  }
  // Reached only when there is neither a body link nor a header web link.
  if (c.header.mail) {
    return sorting::UnsubscribeInfo{"email", "", helpers::mailto_address(*c.header.mail),
                                    "Send an unsubscribe request to this address."};
  }
  // An empty result is what lets the command turn to the AI.
  return std::nullopt;
}

// Words both the message's own method and one found by the AI. own_method fills in the
// instructions itself, so the default instructions serve AI answers that leave them empty. A
// method other than "email" or "link" gets the last text.
std::string unsubscribe_text(const sorting::UnsubscribeInfo& info) {
  if (info.method == "email") {
    if (info.email.empty()) return "No unsubscribe email found";
    return "📧 UNSUBSCRIBE EMAIL FOUND:\nSend email to: " + info.email +
           "\n\nInstructions: " +
           (info.instructions.empty() ? "Just reply with 'unsubscribe'" : info.instructions);
  }
  if (info.method == "link") {
    if (info.url.empty()) return "No unsubscribe link found";
    return "📧 UNSUBSCRIBE LINK FOUND:\n" + info.url + "\n\n" +
           (info.instructions.empty() ? "Open the link above to unsubscribe." : info.instructions);
  }
  return "⚠️ No unsubscribe method detected in this email";
}

constexpr const char* kCheck = "✅ ";
constexpr const char* kWarning = "⚠️ ";

}  // namespace

VANTARO_COMMAND(spamAndUnsubscribe) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  auto message = db::load_unsubscribe_message(*conn, args.text("accountId"), args.text("mailbox"),
                                              args.u32("uid"));
  if (!message) {
    return CommandOutput::of(command_result(false, "Email not found in cache: " + message.error()));
  }
  const UnsubscribeCandidates candidates = gather_candidates(*message);
  // A settings row that cannot be read counts as the AI being off.
  auto settings = db::read_ai_request_settings(*conn);
  // The provider must be exactly "ollama". A true value also implies that the settings were read,
  // so the AI call can use them without another check.
  const bool ai_allowed = settings && settings->enabled && settings->provider == "ollama";

  // Both reads are done and their statements finished: nothing of the
  // store is held while the model is asked.
  std::optional<sorting::UnsubscribeInfo> method = own_method(candidates);
  std::optional<std::string> ai_error;
  if (!method && ai_allowed) {
    auto asked = sorting::ai_find_unsubscribe(message->from_addr, message->body_text,
                                              message->body_html, settings->ollama_url,
                                              settings->ollama_model);
    if (asked) {
      method = std::move(*asked);
    } else {
      // Kept rather than returned, so that a failed analysis does not stop the sender from being
      // blocked.
      ai_error = asked.error();
    }
  }

  auto block = sorting::auto_block_sender(*conn, message->from_addr);
  if (ai_error) {
    const std::string block_text = block ? *block : "Block failed: " + block.error();
    return CommandOutput::of(command_result(
        true, kCheck + block_text + "\n\n" + kWarning + "AI analysis failed: " + *ai_error +
                  "\nYou can now move this email to spam."));
  }
  // With no AI error, a failed block fails the whole command, and a method found above is not
  // reported.
  if (!block) return CommandOutput::of(command_result(false, "Failed to block sender: " + block.error()));
  if (method) {
    return CommandOutput::of(command_result(
        true, kCheck + *block + "\n\n" + unsubscribe_text(*method) +
                  "\n\n💡 You can now move this email to spam."));
  }
  // Reached when the message names no method and the AI was either not allowed or gave none.
  return CommandOutput::of(command_result(
      true, kCheck + *block + "\n\n" + kWarning +
                "No unsubscribe method found.\nYou can now move this email to spam."));
}

}  // namespace vantaro::commands
