// Sending one message written in the compose window: the account's
// settings, the message built from the compose fields, the SMTP delivery
// over TLS and the copy of exactly the sent bytes in the account's Sent
// mailbox. A message the SMTP server accepted counts as sent whatever
// became of its copy.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace vantaro::mail {

struct ComposeAttachment {
  std::string filename;
  std::string mime;
  std::string base64;  // strict standard Base64
};

// The compose fields as the page sends them; a missing optional field is
// none.
struct ComposeFields {
  std::string to;
  std::optional<std::string> cc;
  std::optional<std::string> bcc;
  std::optional<std::string> reply_to;
  std::optional<std::string> in_reply_to;
  std::optional<std::string> references;
  std::string subject;
  std::string body_text;
  std::string body_html;
  std::vector<ComposeAttachment> attachments;
};

struct SendOutcome {
  bool sent = false;       // the SMTP server accepted the message
  std::string message;     // the answer's text
  std::string saved_to;    // the mailbox that took the copy; empty when none did
  std::string copy_error;  // why no copy was stored (the last refusal)
};

// Everything up to the delivery fails with its text and sends nothing:
// the account row, TLS switched off, either password, an address, an
// attachment, the building. After the delivery the copy goes on a session
// of the account's pool (a fresh TLS session when the account's IMAP
// settings do not ask for TLS: the copy always travels over TLS).
// Once the SMTP server has taken the message a row of the store stands for
// it until its copy is stored or the answer tells that none was.
SendOutcome send_message(const std::string& account_id, const ComposeFields& fields);

// Sends of the account whose copy did not follow, because the process
// ended between the delivery and the copy: one "Sent, but no copy was
// saved in Sent: ..." sentence each, naming the subject, the recipients and
// the time; each told once (the rows go). Empty when there are none or the
// store cannot be read.
std::string take_missed_sent_copies(db::Database& db, const std::string& account_id);

}  // namespace vantaro::mail
