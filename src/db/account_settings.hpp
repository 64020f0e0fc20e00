// The connection settings of a stored account, read from its `accounts`
// row by id alone (a soft-deleted account is still found). Each read opens
// its own database connection and releases it before returning; nothing
// is written. Failure texts: the store's opening text unchanged,
// "DB prepare failed: {}", "Account not found: {}" (for a missing row
// "Query returned no rows"; also for a column of another type).
#pragma once

#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace vantaro::db {

struct ImapAccountSettings {
  std::string host;
  std::uint16_t port = 0;  // the low 16 bits of the stored integer
  std::string username;
  std::string enc_password;
  bool use_tls = true;     // any stored value other than 0
};

struct SmtpAccountSettings {
  std::string smtp_host;
  std::uint16_t smtp_port = 0;
  std::string smtp_username;
  std::string enc_smtp_password;
  bool smtp_use_tls = true;
};

// What sending needs: the IMAP settings (the From address and the Sent
// copy), the SMTP settings and the display name, read with one statement.
struct SendAccountSettings {
  ImapAccountSettings imap;
  SmtpAccountSettings smtp;
  std::string display_name;
};

Result<ImapAccountSettings> read_imap_settings(const std::string& account_id);
Result<SmtpAccountSettings> read_smtp_settings(const std::string& account_id);
Result<SendAccountSettings> read_send_settings(const std::string& account_id);

}  // namespace vantaro::db
