#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/commands.hpp"
#include "db/account_settings.hpp"
#include "db/password_protection.hpp"
#include "helpers/mailbox.hpp"
#include "mime/mime.hpp"
#include "helpers/text.hpp"
#include "imap_client/sent_copy.hpp"
#include "mail/session_pool.hpp"
#include "platform/smtp.hpp"
#include "security/base64.hpp"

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

namespace {

// A decrypted password, wiped when the command ends.
struct Secret {
  std::string value;
  ~Secret() { std::fill(value.begin(), value.end(), '\0'); }
};

// An optional compose field that is present and not blank: its trimmed text.
std::optional<std::string> filled(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string trimmed = helpers::trim(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

struct Outgoing {
  helpers::OutgoingMessage message;
  platform::SmtpEnvelope envelope;
};

// The message and its envelope from the compose fields: the From mailbox
// from the account, then To, Reply-To, Cc, Bcc, the reply headers, the
// bodies and the attachments. Fails with the first invalid address or
// undecodable attachment.
Result<Outgoing> compose(const CommandArgs& args, const db::SendAccountSettings& account) {
  Outgoing out;
  helpers::OutgoingMessage& m = out.message;
  // Line breaks in the stored name become blanks; the name is quoted and
  // escaped, so any name gives a valid From and reads back as it stands.
  const std::string name = helpers::trim(helpers::header_line_text(account.display_name));
  const std::string from_text =
      name.empty() ? account.imap.username
                   : helpers::quoted_string(name) + " <" + helpers::trim(account.imap.username) + ">";
  auto from = helpers::parse_mailbox(from_text, "from");
  if (!from) return Err(from.error());
  m.from = std::move(*from);

  // To takes a list as Cc does: split at commas outside quotes, comments
  // and angle brackets, each piece checked, the failing one named. A field
  // that holds no address at all is refused with its whole text.
  const std::string& to_text = args.text("to");
  auto to = helpers::parse_mailbox_list(to_text, "recipient");
  if (!to) return Err(to.error());
  if (to->empty()) return Err("Invalid recipient address: " + to_text);
  m.to = std::move(*to);
  m.subject = args.text("subject");

  if (auto reply_to = filled(args.opt_text("replyTo"))) {
    auto parsed = helpers::parse_mailbox(*reply_to, "reply-to");
    if (!parsed) return Err(parsed.error());
    m.reply_to = std::move(*parsed);
  }
  std::vector<helpers::Mailbox> bcc;
  if (auto cc = filled(args.opt_text("cc"))) {
    auto parsed = helpers::parse_mailbox_list(*cc, "cc");
    if (!parsed) return Err(parsed.error());
    m.cc = std::move(*parsed);
  }
  if (auto text = filled(args.opt_text("bcc"))) {
    auto parsed = helpers::parse_mailbox_list(*text, "bcc");
    if (!parsed) return Err(parsed.error());
    bcc = std::move(*parsed);
  }
  // Line breaks and NUL go first, so a value made of nothing else is blank.
  auto reply_header = [&args](const char* key) -> std::optional<std::string> {
    auto value = args.opt_text(key);
    if (!value) return std::nullopt;
    return filled(helpers::header_line_text(*value));
  };
  m.in_reply_to = reply_header("inReplyTo");
  m.references = reply_header("references");

  m.body_text = args.text("bodyText");
  const std::string& html = args.text("bodyHtml");
  if (!helpers::is_blank(html)) m.body_html = html;
  for (const EmailAttachment& a : args.get<std::vector<EmailAttachment>>("attachments")) {
    auto content = security::base64_decode_strict(a.base64);
    if (!content) {
      return Err("Failed to decode attachment '" + a.filename + "': " + content.error());
    }
    m.attachments.push_back({a.filename, a.mime, std::move(*content)});
  }

  // The envelope: the From address, then every To, Cc and Bcc recipient.
  // Bcc recipients appear nowhere in the text.
  out.envelope.from = m.from.address;
  for (const auto* list : {&m.to, &m.cc, &bcc}) {
    for (const helpers::Mailbox& r : *list) out.envelope.recipients.push_back(r.address);
  }
  return out;
}

// The Sent copy. An account whose IMAP settings ask for TLS stores it on
// a session of its pool, so a send after any other command pays only the
// LIST and the APPEND; the others on a TLS session of the copy's own, as
// the copy always travels over TLS.
Result<std::string> save_sent_copy(const std::string& account_id, const db::ImapAccountSettings& imap,
                                   const std::string& password, const std::string& raw) {
  if (!imap.use_tls) return imap::append_to_sent(imap.host, imap.port, imap.username, password, raw);
  auto session = mail::take_session(account_id);
  if (!session) return Err(imap::kNoSentMailbox);
  // A failed LIST counts as no \Sent mailbox.
  auto listing = session->first([](imap::Session& s) { return s.list("", "*"); });
  std::vector<imap::ListEntry> entries;
  if (listing) entries = std::move(*listing);
  return imap::append_to_first_sent(**session, entries, raw);
}

}  // namespace

VANTARO_COMMAND(smtpSendEmail) {
  (void)app;
  auto fail = [](std::string message) {
    return CommandOutput::of(command_result(false, std::move(message)));
  };
  auto account = db::read_send_settings(args.text("accountId"));
  if (!account) return fail(account.error());
  // Checked before any password is decrypted and before any network use.
  if (!account->smtp.smtp_use_tls) return fail(kNonTls);
  auto smtp_password = db::decrypt_password(account->smtp.enc_smtp_password);
  if (!smtp_password) return fail("Failed to decrypt SMTP password: " + smtp_password.error());
  Secret smtp_secret{std::move(*smtp_password)};
  auto imap_password = db::decrypt_password(account->imap.enc_password);
  if (!imap_password) return fail("Failed to decrypt IMAP password: " + imap_password.error());
  Secret imap_secret{std::move(*imap_password)};

  auto outgoing = compose(args, *account);
  if (!outgoing) return fail(outgoing.error());
  helpers::BuildFault fault = helpers::BuildFault::Build;
  auto raw = helpers::build_message(outgoing->message, &fault);
  if (!raw) {
    if (fault == helpers::BuildFault::Format) return fail("Failed to format raw email: " + raw.error());
    return fail((outgoing->message.attachments.empty() ? "Failed to build email: "
                                                       : "Failed to build email with attachments: ") +
                raw.error());
  }
  // The attachments' decoded bytes are not needed past this point.
  outgoing->message.attachments.clear();

  const db::SmtpAccountSettings& smtp = account->smtp;
  auto transport = platform::build_smtp_transport(smtp.smtp_host, smtp.smtp_port,
                                                  smtp.smtp_username, smtp_secret.value);
  if (!transport) return fail(transport.error());
  if (auto sent = transport->send(outgoing->envelope, *raw); !sent) {
    return fail("Failed to send email: " + sent.error());
  }

  // The copy is exactly the bytes that were sent.
  auto copy = save_sent_copy(args.text("accountId"), account->imap, imap_secret.value, *raw);
  if (!copy) return fail("Email sent by SMTP, but failed to save to any Sent folder: " + copy.error());
  return CommandOutput::of(command_result(
      true, "Email sent successfully and saved to Sent (SMTP " + smtp.smtp_host + ":" +
                std::to_string(smtp.smtp_port) + ", IMAP folder " + *copy + ")"));
}

}  // namespace vantaro::commands
