#include <algorithm>
#include <string>
#include <vector>

#include "app/commands/commands.hpp"
#include "db/account_settings.hpp"
#include "db/password_protection.hpp"
#include "mail/send.hpp"
#include "platform/smtp.hpp"

namespace vantaro::commands {

namespace {

const char* kNonTls = "Non-TLS SMTP not supported";

std::string endpoint(const platform::SmtpTransport& t) {
  return "(" + t.host() + ":" + std::to_string(t.port()) + ")";
}

// The connection test and its answer; `error_prefix` stands before the
// client's error text.
CommandOutput answer_test(const platform::SmtpTransport& transport,
                          const std::string& error_prefix) {
  auto outcome = transport.test_connection();
  if (!outcome) return CommandOutput::of(command_result(false, error_prefix + outcome.error()));
  if (*outcome == platform::SmtpTransport::TestOutcome::NoopRefused) {
    return CommandOutput::of(command_result(false, "❌ SMTP test failed " + endpoint(transport)));
  }
  return CommandOutput::of(command_result(true, "✅ SMTP OK " + endpoint(transport)));
}

}  // namespace

VANTARO_COMMAND(smtpTestConnect) {
  (void)app;
  auto settings = db::read_smtp_settings(args.text("accountId"));
  if (!settings) return CommandOutput::of(command_result(false, settings.error()));
  // Checked before any password is decrypted and before any network use.
  if (!settings->smtp_use_tls) return CommandOutput::of(command_result(false, kNonTls));
  auto password = db::decrypt_password(settings->enc_smtp_password);
  if (!password) {
    return CommandOutput::of(
        command_result(false, "Failed to decrypt SMTP password: " + password.error()));
  }
  auto transport = platform::build_smtp_transport(settings->smtp_host, settings->smtp_port,
                                                  settings->smtp_username, *password);
  std::fill(password->begin(), password->end(), '\0');
  if (!transport) return CommandOutput::of(command_result(false, transport.error()));
  return answer_test(*transport, "❌ SMTP error " + endpoint(*transport) + ": ");
}

VANTARO_COMMAND(smtpTestConnectDirect) {
  (void)app;
  if (!args.boolean("smtpUseTls")) return CommandOutput::of(command_result(false, kNonTls));
  auto transport = platform::build_smtp_transport(args.text("smtpHost"), args.u16("smtpPort"),
                                                  args.text("smtpUsername"),
                                                  args.text("smtpPassword"));
  if (!transport) return CommandOutput::of(command_result(false, transport.error()));
  return answer_test(*transport, "❌ SMTP error: ");
}

// The largest message the account's SMTP server takes, as it announces it
// (SIZE in its EHLO answer): `sizeLimit` in bytes, null when it announces
// none. The page warns when attachments pass it.
VANTARO_COMMAND(smtpSizeLimit) {
  (void)app;
  auto failed = [](std::string message) {
    Json j = command_result(false, std::move(message));
    j["sizeLimit"] = nullptr;
    return CommandOutput::of(std::move(j));
  };
  auto settings = db::read_smtp_settings(args.text("accountId"));
  if (!settings) return failed(settings.error());
  if (!settings->smtp_use_tls) return failed(kNonTls);
  auto password = db::decrypt_password(settings->enc_smtp_password);
  if (!password) return failed("Failed to decrypt SMTP password: " + password.error());
  auto transport = platform::build_smtp_transport(settings->smtp_host, settings->smtp_port,
                                                  settings->smtp_username, *password);
  std::fill(password->begin(), password->end(), '\0');
  if (!transport) return failed(transport.error());
  auto limit = transport->announced_size_limit();
  if (!limit) return failed("❌ SMTP error " + endpoint(*transport) + ": " + limit.error());
  Json j = command_result(true, *limit ? "The SMTP server takes messages up to " + std::to_string(**limit) + " bytes"
                                       : "The SMTP server announces no size limit");
  if (*limit) {
    j["sizeLimit"] = static_cast<std::int64_t>(**limit);
  } else {
    j["sizeLimit"] = nullptr;
  }
  return CommandOutput::of(std::move(j));
}

VANTARO_COMMAND(smtpSendEmail) {
  (void)app;
  mail::ComposeFields fields;
  fields.to = args.text("to");
  fields.cc = args.opt_text("cc");
  fields.bcc = args.opt_text("bcc");
  fields.reply_to = args.opt_text("replyTo");
  fields.in_reply_to = args.opt_text("inReplyTo");
  fields.references = args.opt_text("references");
  fields.subject = args.text("subject");
  fields.body_text = args.text("bodyText");
  fields.body_html = args.text("bodyHtml");
  for (const EmailAttachment& a : args.get<std::vector<EmailAttachment>>("attachments")) {
    fields.attachments.push_back({a.filename, a.mime, a.base64});
  }
  mail::SendOutcome outcome = mail::send_message(args.text("accountId"), fields);
  // A message the SMTP server took is sent: ok true. A missing copy is
  // told beside it, with its reason, so the page can say so apart.
  Json answer = command_result(outcome.sent, std::move(outcome.message));
  if (outcome.sent && outcome.saved_to.empty()) answer["sentCopyError"] = std::move(outcome.copy_error);
  return CommandOutput::of(std::move(answer));
}

}  // namespace vantaro::commands
