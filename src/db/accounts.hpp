// The mail accounts (table accounts, synced). Passwords arrive here only in
// the protected form that encrypt_password makes and are never read back
// by these functions: an AccountSummary has no password field. Every write
// stamps the row as a local edit (sync_status 'pending', updated_at = now,
// last_modified_device_id = the device identity). Failure texts are the
// messages the account commands answer with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace vantaro::db {

class Database;

// The settings of an account other than its passwords, stored as received.
struct AccountFields {
  std::string label;
  std::string host;
  std::uint16_t port = 0;
  std::string username;
  bool use_tls = true;
  std::string smtp_host;
  std::uint16_t smtp_port = 0;
  std::string smtp_username;
  bool smtp_use_tls = true;
  std::string display_name;
  std::string signature;
};

struct AccountSummary {
  std::string id;
  AccountFields fields;
};

// The stamp of one local edit: the call's single now value and the device.
struct EditStamp {
  std::string now;
  std::string device_id;
};

// Inserts a new live account with a new id, after the highest position
// among the live accounts (0 on an empty list, which the next open turns
// into its creation rank). Error: "Account save failed: {}".
Result<std::string> insert_account(Database& db, const AccountFields& fields,
                                   const std::string& enc_password,
                                   const std::string& enc_smtp_password, const EditStamp& stamp);

// The live accounts by position, then creation time. Rows that cannot be
// read are left out; a failure while stepping ends the list. Errors:
// "DB prepare failed: {}", "DB query failed: {}".
Result<std::vector<AccountSummary>> list_accounts(Database& db);

// Updates a live account; a password given as std::nullopt keeps its
// stored value. No live account with the id is not an error.
// Error: "Account update failed: {}".
Result<void> update_account(Database& db, const std::string& id, const AccountFields& fields,
                            const std::optional<std::string>& enc_password,
                            const std::optional<std::string>& enc_smtp_password,
                            const EditStamp& stamp);

// Soft delete: sets deleted_at; the row, its protected passwords and its
// cached mail stay. Error: "Account delete failed: {}".
Result<void> delete_account(Database& db, const std::string& id, const EditStamp& stamp);

// Gives the listed live accounts the positions 1, 2, ... in list order in
// one transaction (an unknown id uses up its position); accounts not
// listed keep theirs. Any failure leaves every position as it was.
// Errors: "Failed to start transaction: {}", "Failed to reorder account
// {id}: {}", "Failed to commit reorder: {}".
Result<void> reorder_accounts(Database& db, const std::vector<std::string>& ids,
                              const EditStamp& stamp);

}  // namespace vantaro::db
