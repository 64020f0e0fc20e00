#include "mail/send.hpp"

#include <algorithm>
#include <utility>

#include "base/result.hpp"
#include "db/account_settings.hpp"
#include "db/device_identity.hpp"
#include "db/password_protection.hpp"
#include "db/sent_copy_pending.hpp"
#include "db/time_text.hpp"
#include "helpers/mailbox.hpp"
#include "mime/mime.hpp"
#include "helpers/text.hpp"
#include "imap_client/connect.hpp"
#include "mail/sent_copy.hpp"
#include "mail/session_pool.hpp"
#include "platform/smtp.hpp"
#include "security/base64.hpp"

namespace vantaro::mail {

namespace {

// A decrypted password, wiped when it goes.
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
Result<Outgoing> compose(const ComposeFields& fields, const db::SendAccountSettings& account) {
  Outgoing out;
  helpers::OutgoingMessage& m = out.message;
  // Line breaks in the stored name become blanks; the name is quoted and
  // escaped, so any name gives a valid From and reads back as it stands.
  const std::string name = helpers::trim(helpers::header_line_text(account.display_name));
  const std::string from_text =
      name.empty() ? account.imap.username
                   : helpers::quoted_string(name) + " <" + helpers::trim(account.imap.username) + ">";
  auto from = helpers::parse_mailbox(from_text, "from");
  if (!from) return Err(from.failure());
  m.from = std::move(*from);

  // To takes a list as Cc does: split at commas outside quotes, comments
  // and angle brackets, each piece checked, the failing one named. A field
  // that holds no address at all is refused with its whole text.
  auto to = helpers::parse_mailbox_list(fields.to, "recipient");
  if (!to) return Err(to.failure());
  if (to->empty()) return Err("Invalid recipient address: " + fields.to);
  m.to = std::move(*to);
  m.subject = fields.subject;

  if (auto reply_to = filled(fields.reply_to)) {
    auto parsed = helpers::parse_mailbox(*reply_to, "reply-to");
    if (!parsed) return Err(parsed.failure());
    m.reply_to = std::move(*parsed);
  }
  std::vector<helpers::Mailbox> bcc;
  if (auto cc = filled(fields.cc)) {
    auto parsed = helpers::parse_mailbox_list(*cc, "cc");
    if (!parsed) return Err(parsed.failure());
    m.cc = std::move(*parsed);
  }
  if (auto text = filled(fields.bcc)) {
    auto parsed = helpers::parse_mailbox_list(*text, "bcc");
    if (!parsed) return Err(parsed.failure());
    bcc = std::move(*parsed);
  }
  // Line breaks and NUL go first, so a value made of nothing else is blank.
  auto reply_header = [](const std::optional<std::string>& value) -> std::optional<std::string> {
    if (!value) return std::nullopt;
    return filled(helpers::header_line_text(*value));
  };
  m.in_reply_to = reply_header(fields.in_reply_to);
  m.references = reply_header(fields.references);

  m.body_text = fields.body_text;
  if (!helpers::is_blank(fields.body_html)) m.body_html = fields.body_html;
  for (const ComposeAttachment& a : fields.attachments) {
    auto content = security::base64_decode_strict(a.base64);
    if (!content) {
      return Err("Failed to decode attachment '" + a.filename + "': ", content.failure());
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

std::vector<imap::ListEntry> listing_of(imap::Session& session) {
  // A failed LIST counts as no \Sent mailbox.
  auto listing = session.list("", "*");
  if (!listing) return {};
  return std::move(*listing);
}

// The Sent copy. An account whose IMAP settings ask for TLS stores it on
// a session of its pool, so a send after any other command pays only the
// LIST and the APPEND; the others on a TLS session of the copy's own.
Result<std::string> save_sent_copy(const std::string& account_id, const db::ImapAccountSettings& imap,
                                   const std::string& raw) {
  if (!imap.use_tls) {
    db::ImapAccountSettings over_tls = imap;
    over_tls.use_tls = true;
    auto session = open_session(over_tls);
    if (!session) return Err(session.failure());
    auto copy = append_to_first_sent(*session, listing_of(*session), raw);
    imap::end_session(std::move(*session));
    return copy;
  }
  auto session = take_session(account_id);
  if (!session) return Err(session.failure());
  auto listing = session->first([](imap::Session& s) { return s.list("", "*"); });
  std::vector<imap::ListEntry> entries;
  if (listing) entries = std::move(*listing);
  return append_to_first_sent(**session, entries, raw);
}

// The row that stands for a sent message until its copy is stored; its id,
// empty when the store could not take it (the send goes on regardless).
std::string note_pending_copy(const std::string& account_id, const helpers::OutgoingMessage& message,
                              const platform::SmtpEnvelope& envelope) {
  auto db = db::open_database();
  if (!db) return {};
  db::PendingSentCopy row{db::new_uuid_v4(), account_id, message.subject, {}, db::now_rfc3339()};
  for (const std::string& r : envelope.recipients) row.recipients += (row.recipients.empty() ? "" : ", ") + r;
  if (!db::note_pending_sent_copy(*db, row)) return {};
  return row.id;
}

void forget_pending_copy(const std::string& id) {
  if (id.empty()) return;
  if (auto db = db::open_database()) (void)db::forget_pending_sent_copy(*db, id);
}

SendOutcome not_sent(std::string message) {
  SendOutcome out;
  out.message = std::move(message);
  return out;
}

}  // namespace

SendOutcome send_message(const std::string& account_id, const ComposeFields& fields) {
  auto account = db::read_send_settings(account_id);
  if (!account) return not_sent(account.error());
  // Checked before any password is decrypted and before any network use.
  if (!account->smtp.smtp_use_tls) return not_sent("Non-TLS SMTP not supported");
  auto smtp_password = db::decrypt_password(account->smtp.enc_smtp_password);
  if (!smtp_password) return not_sent("Failed to decrypt SMTP password: " + smtp_password.error());
  Secret smtp_secret{std::move(*smtp_password)};
  // The IMAP password is checked here, before anything is sent; the copy's
  // session decrypts it again where it logs in.
  auto imap_password = db::decrypt_password(account->imap.enc_password);
  if (!imap_password) return not_sent("Failed to decrypt IMAP password: " + imap_password.error());
  Secret{std::move(*imap_password)};

  auto outgoing = compose(fields, *account);
  if (!outgoing) return not_sent(outgoing.error());
  helpers::BuildFault fault = helpers::BuildFault::Build;
  auto raw = helpers::build_message(outgoing->message, &fault);
  if (!raw) {
    if (fault == helpers::BuildFault::Format) return not_sent("Failed to format raw email: " + raw.error());
    return not_sent((outgoing->message.attachments.empty() ? "Failed to build email: "
                                                           : "Failed to build email with attachments: ") +
                    raw.error());
  }
  // The attachments' decoded bytes are not needed past this point.
  outgoing->message.attachments.clear();

  const db::SmtpAccountSettings& smtp = account->smtp;
  auto transport = platform::build_smtp_transport(smtp.smtp_host, smtp.smtp_port,
                                                  smtp.smtp_username, smtp_secret.value);
  if (!transport) return not_sent(transport.error());
  if (auto delivered = transport->send(outgoing->envelope, *raw); !delivered) {
    return not_sent("Failed to send email: " + delivered.error());
  }

  SendOutcome out;
  out.sent = true;
  const std::string pending = note_pending_copy(account_id, outgoing->message, outgoing->envelope);
  // The copy is exactly the bytes that were sent.
  auto copy = save_sent_copy(account_id, account->imap, *raw);
  // Stored, or its absence told in this answer: either way settled.
  forget_pending_copy(pending);
  if (!copy) {
    out.copy_error = copy.error();
    out.message = std::string("Email sent by SMTP, but failed to save to any Sent folder: ") + kNoSentMailbox;
    return out;
  }
  out.saved_to = *copy;
  out.message = "Email sent successfully and saved to Sent (SMTP " + smtp.smtp_host + ":" +
                std::to_string(smtp.smtp_port) + ", IMAP folder " + *copy + ")";
  return out;
}

std::string take_missed_sent_copies(db::Database& db, const std::string& account_id) {
  auto rows = db::take_pending_sent_copies(db, account_id);
  if (!rows) return {};
  std::string text;
  for (const db::PendingSentCopy& row : *rows) {
    if (!text.empty()) text += " ";
    text += "Sent, but no copy was saved in Sent: \"" + row.subject + "\" to " + row.recipients + " (" +
            row.sent_at + "; the program stopped before the copy was stored).";
  }
  return text;
}

}  // namespace vantaro::mail
