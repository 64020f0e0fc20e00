// The command layer's account connection: turns a stored account into an
// authenticated IMAP session. Reading the account row and decrypting its
// password belong here, above both the store and the protocol client, so
// the IMAP client itself knows nothing of the store.
#pragma once

#include <string>

#include "base/result.hpp"
#include "imap_client/session.hpp"

namespace vantaro::imap {

// An authenticated session for a stored account: its settings are read
// from the `accounts` row (soft-deleted rows included) and its password
// decrypted, then `imap_connect_tls` runs.
Result<Session> connect_account(const std::string& account_id);

}  // namespace vantaro::imap
