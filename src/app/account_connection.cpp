/*
 * Carries a stored account from its settings row through password decryption to a logged-in
 * session, returning the error of the first step that fails.
 */
#include "app/account_connection.hpp"

#include <algorithm>

#include "db/account_settings.hpp"
#include "db/password_protection.hpp"
#include "imap_client/connect.hpp"

namespace vantaro::imap {

Result<Session> connect_account(const std::string& account_id) {
  auto settings = db::read_imap_settings(account_id);
  if (!settings) return Err(settings.error());
  auto password = db::decrypt_password(settings->enc_password);
  if (!password) return Err(password.error());
  auto session = imap_connect_tls(settings->host, settings->port, settings->username, *password,
                                  settings->use_tls);
  // Runs whether or not the connection succeeded, so the result waits in `session` first.
  std::fill(password->begin(), password->end(), '\0');
  return session;
}

}  // namespace vantaro::imap
